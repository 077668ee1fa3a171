// hst/properties.h: the property query: the host tells an application's callback object, one value at a time
// and synchronously, which levels, colours, line styles, weights, classes and fonts an element uses.
//
// An application derives from IQueryProperties, overrides the callbacks it wants (the others keep the host's
// defaults, which do nothing) and calls PropertyContext::QueryElementProperties with an ElemHandle and the
// object. The host calls the callbacks before QueryElementProperties returns, on the calling thread; each
// argument object lives for the one call. The interfaces have no virtual destructor: the host never destroys
// the application's object.
//
// What the query reports. The element of the handle is visited first, then (for a complex element) each of
// its components in file order, nested ones included. Each visited element gives, in this order, one call
// per category that the object's mask includes: its level (the level id in the element's own model, also for
// a reference attachment), colour, line style, weight, element class and, for a text (17) or text node (7),
// its font. A value used by several visited elements is reported once per element.
//
// Stored and shown values. Each value is first reported as stored (hst/element.h). A colour, line style or
// weight stored "by level" or "by cell" (HST_*_BYLEVEL, HST_*_BYCELL) is followed, in a second call of the
// same callback, by the value the element is shown with (the one the views draw it with):
//   - by level: its level's colour, line style or weight (the level of the element's own model; 0 when the
//     level is not in the table, or the element is in no model);
//   - by cell: the shown value of the innermost complex element that holds it, which may itself be by level
//     or by cell, and so on outwards (whether the element is queried within its cell or alone); an element
//     that no complex element holds (a DXF entity BYBLOCK in model space) shows colour 7, line style 0
//     (continuous) and weight 0, as DXF readers show it.
// A caller that keeps every value it is told learns both: the by-level number of the colour criterion and
// the colour a person sees.
//
// The flags (PropsCallbackFlags) of a call:
//   - every colour, stored or shown, carries PROPSCALLBACK_FLAGS_COLOR_INDEX (0x02): it is a number of the
//     colour table's numbering (0 to 255, or the by-level and by-cell numbers), never a true colour;
//   - the shown value that follows a by-level or by-cell value carries PROPSCALLBACK_FLAGS_SHOWN (0x20)
//     besides the flags of the stored one: a caller that wants the stored values alone skips 0x20, one that
//     wants what is shown skips the stored by-level and by-cell numbers;
//   - this host never sets PROPSCALLBACK_FLAGS_INHERITED (0x10);
//   - every value of a component carries PROPSCALLBACK_FLAGS_COMPONENT (0x04);
//   - a surface (18) or solid (19) whose display parameters come from a component (its body names one):
//     the header's own level, colour, line style and weight (and their shown values) carry
//     PROPSCALLBACK_FLAGS_IGNORE (0x01, the value does not apply) and the values of that component carry
//     PROPSCALLBACK_FLAGS_DISPLAY_COMPONENT (0x08) besides 0x04. A by-cell value of that component is shown
//     with the solid's own shown value. ComplexHeaderDisplayHandler::GetComponentForDisplayParams gives that
//     component, so that a query on it reports its values alone.
// So a cell reports its header's values and those of all its components, a text node its own and its lines',
// a shared cell without components and every simple element only their own. Tag elements (type 37) attached
// to an element are not its components and are not visited.
//
// Example: a line on level 2 (colour 1, style 3, weight 4), stored with colour by level, style 0, weight
// by cell and held by no cell, gives: level 2 (flags 0); colour 0xFFFFFFFF (0x02), colour 1 (0x22); style 0
// (0); weight 0xFFFFFFFE (0), weight 0 (0x20); class.
#pragma once

#include <hst/base.h>
#include <hst/elemhandle.h>

#ifdef __cplusplus

// Bits of EachPropertyBaseArg::GetPropertyFlags (see above).
enum PropsCallbackFlags : uint32_t {
  PROPSCALLBACK_FLAGS_NONE = 0,
  PROPSCALLBACK_FLAGS_IGNORE = 0x01,             // the value does not apply to the element
  PROPSCALLBACK_FLAGS_COLOR_INDEX = 0x02,        // a colour: a real colour number
  PROPSCALLBACK_FLAGS_COMPONENT = 0x04,          // the value of a component, not of the element itself
  PROPSCALLBACK_FLAGS_DISPLAY_COMPONENT = 0x08,  // the value of the component giving the display parameters
  PROPSCALLBACK_FLAGS_INHERITED = 0x10,          // a placeholder, not a value (this host does not set it)
  PROPSCALLBACK_FLAGS_SHOWN = 0x20,              // the value shown for the by-level or by-cell value before
};

// Categories of the query, bits of IQueryProperties::GetQueryPropertiesMask.
enum ElementProperties : uint32_t {
  ELEMENT_PROPERTY_NONE = 0,
  ELEMENT_PROPERTY_LEVEL = 1u << 0,
  ELEMENT_PROPERTY_COLOR = 1u << 1,
  ELEMENT_PROPERTY_LINESTYLE = 1u << 2,
  ELEMENT_PROPERTY_FONT = 1u << 3,
  ELEMENT_PROPERTY_TEXTSTYLE = 1u << 4,
  ELEMENT_PROPERTY_DIMSTYLE = 1u << 5,
  ELEMENT_PROPERTY_MLINESTYLE = 1u << 6,
  ELEMENT_PROPERTY_MATERIAL = 1u << 7,
  ELEMENT_PROPERTY_WEIGHT = 1u << 8,
  ELEMENT_PROPERTY_ELEMENTCLASS = 1u << 9,
  ELEMENT_PROPERTY_TRANSPARENCY = 1u << 10,
  ELEMENT_PROPERTY_THICKNESS = 1u << 11,
  ELEMENT_PROPERTY_DISPLAYPRIORITY = 1u << 12,
  ELEMENT_PROPERTY_ELEMENTTEMPLATE = 1u << 13,
  ELEMENT_PROPERTY_ALL = 0x3FFFu,
};

// Why a query is made. This host reports the same whatever the purpose.
enum QueryPropertyPurpose : int {
  QUERY_PROPERTY_PURPOSE_QUERY = 0,  // to learn the values
  QUERY_PROPERTY_PURPOSE_MATCH = 1,  // to compare them with wanted ones
};

// What every callback argument tells besides its value.
class HST_EXPORT EachPropertyBaseArg {
 public:
  EachPropertyBaseArg(PropsCallbackFlags flags, DgnModelRefP model, uint32_t filePos)
      : flags_(flags), model_(model), filePos_(filePos) {}
  // PropsCallbackFlags bits (see the top of this header).
  PropsCallbackFlags GetPropertyFlags() const { return flags_; }
  // The model and file position of the visited element the value belongs to (HST_NO_FILE_POSITION for a
  // descriptor that was not read from a model).
  DgnModelRefP GetModelRef() const { return model_; }
  uint32_t GetFilePos() const { return filePos_; }

 private:
  PropsCallbackFlags flags_;
  DgnModelRefP model_;
  uint32_t filePos_;
};

// One argument class per category: the value as stored, or, in a call with PROPSCALLBACK_FLAGS_SHOWN, the
// value shown for it (GetStoredValue gives either).
template <typename T>
class EachPropertyArg : public EachPropertyBaseArg {
 public:
  EachPropertyArg(T value, PropsCallbackFlags flags, DgnModelRefP model, uint32_t filePos)
      : EachPropertyBaseArg(flags, model, filePos), value_(value) {}
  T GetStoredValue() const { return value_; }

 private:
  T value_;
};

class EachLevelArg : public EachPropertyArg<uint32_t> {  // level id in the element's model
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachColorArg : public EachPropertyArg<uint32_t> {  // colour number, or HST_COLOR_BYLEVEL/BYCELL
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachLineStyleArg : public EachPropertyArg<int32_t> {  // line style, or HST_STYLE_BYLEVEL/BYCELL
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachWeightArg : public EachPropertyArg<uint32_t> {  // weight, or HST_WEIGHT_BYLEVEL/BYCELL
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachFontArg : public EachPropertyArg<uint32_t> {  // font number
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachElementClassArg : public EachPropertyArg<uint32_t> {  // element class
 public:
  using EachPropertyArg::EachPropertyArg;
};
// Categories this host never reports; their callbacks exist for applications written for richer hosts.
class EachTextStyleArg : public EachPropertyArg<uint32_t> {
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachDimStyleArg : public EachPropertyArg<uint32_t> {
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachMLineStyleArg : public EachPropertyArg<uint32_t> {
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachMaterialArg : public EachPropertyArg<uint64_t> {
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachTransparencyArg : public EachPropertyArg<double> {
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachThicknessArg : public EachPropertyArg<double> {
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachDisplayPriorityArg : public EachPropertyArg<int32_t> {
 public:
  using EachPropertyArg::EachPropertyArg;
};
class EachElementTemplateArg : public EachPropertyArg<uint64_t> {
 public:
  using EachPropertyArg::EachPropertyArg;
};

// The callbacks, in this order of virtual slots (0 to 13). The host's defaults do nothing. They are the
// library's own functions, not inline copies in every plug-in, so that the host knows them in an object's
// table and leaves out calling those of the class and font callbacks (the only defaults it would call).
class HST_EXPORT IProcessProperties {
 public:
  virtual void EachLevelCallback(EachLevelArg&);                      // 0
  virtual void EachColorCallback(EachColorArg&);                      // 1
  virtual void EachLineStyleCallback(EachLineStyleArg&);              // 2
  virtual void EachFontCallback(EachFontArg&);                        // 3
  virtual void EachTextStyleCallback(EachTextStyleArg&);              // 4
  virtual void EachDimStyleCallback(EachDimStyleArg&);                // 5
  virtual void EachMLineStyleCallback(EachMLineStyleArg&);            // 6
  virtual void EachMaterialCallback(EachMaterialArg&);                // 7
  virtual void EachWeightCallback(EachWeightArg&);                    // 8
  virtual void EachElementClassCallback(EachElementClassArg&);        // 9
  virtual void EachTransparencyCallback(EachTransparencyArg&);        // 10
  virtual void EachThicknessCallback(EachThicknessArg&);              // 11
  virtual void EachDisplayPriorityCallback(EachDisplayPriorityArg&);  // 12
  virtual void EachElementTemplateCallback(EachElementTemplateArg&);  // 13

 protected:
  IProcessProperties() = default;
  IProcessProperties(const IProcessProperties&) = default;
  IProcessProperties& operator=(const IProcessProperties&) = default;
  ~IProcessProperties() = default;
};

// Slots 14 and 15: which categories to report (default: ELEMENT_PROPERTY_ALL) and why (default: query).
// The host asks the mask once per query, and not at all of an object that keeps the default.
class HST_EXPORT IQueryProperties : public IProcessProperties {
 public:
  virtual ElementProperties GetQueryPropertiesMask();        // 14
  virtual QueryPropertyPurpose GetQueryPropertiesPurpose();  // 15

 protected:
  IQueryProperties() = default;
  IQueryProperties(const IQueryProperties&) = default;
  IQueryProperties& operator=(const IQueryProperties&) = default;
  ~IQueryProperties() = default;
};

class HST_EXPORT PropertyContext {
 public:
  // Reports the properties of the element of `element` (see the top of this header) to `query`, before it
  // returns. Returns HST_SUCCESS; HST_ERR_BAD_ARG (nothing reported) for a null query or a handle that is not
  // valid.
  static StatusInt QueryElementProperties(const ElemHandle& element, IQueryProperties* query);

 private:
  // QueryElementProperties, the long way.
  static StatusInt queryProperties(const ElemHandle& element, IQueryProperties* query);
};

class HST_EXPORT ComplexHeaderDisplayHandler {
 public:
  // For a surface (18) or solid (19) whose display parameters come from a component: makes `component` a
  // handle on that component (a reference for a handle on a reference; a descriptor it does not own, inside
  // the header's chain, for a handle on a descriptor: valid while that descriptor is) and returns
  // HST_SUCCESS. For any other element, or one whose own header gives them, returns HST_ERR_NOT_FOUND;
  // HST_ERR_BAD_ARG for a `header` that is not valid or is `component` itself; `component` is then untouched.
  static StatusInt GetComponentForDisplayParams(ElemHandle& component, const ElemHandle& header);
};

#endif  // __cplusplus
