// hst/textstyle.h: the active text style, which new texts and text nodes take, and the annotation scale.
//
// The active text style is the design file's: its font number, character width and height, and the
// justification codes of texts and of text nodes. A style hands out its values by property number
// (HST_TEXTSTYLE_*); a property the style does not give is reported as missing. Distances (width, height) are
// held in the drawing's working unit, the sub-unit: WksTextStyle::GetUorScale gives the factor to units of
// resolution. The annotation scale of a model multiplies the sizes of annotations placed in it.
//
// WksTextStyle objects are counted: TextStyleManager::GetActiveStyle hands out a reference that the caller
// gives back with Release(). The host keeps the object alive while references are out, even after the active
// style has changed.
#pragma once

#include <hst/base.h>
#include <hst/elemref.h>
#include <hst/model.h>

// Property numbers of a text style.
#define HST_TEXTSTYLE_WIDTH 5                // double: character width, in sub-units
#define HST_TEXTSTYLE_HEIGHT 6               // double: character height, in sub-units
#define HST_TEXTSTYLE_JUSTIFICATION 36       // unsigned: justification code of texts
#define HST_TEXTSTYLE_NODE_JUSTIFICATION 37  // unsigned: justification code of text nodes

HST_BEGIN_DECLS

// The annotation scale in force for `model`: 1.0 unless the drawing sets another; 1.0 for no model.
HST_EXPORT double hstModelRef_getEffectiveAnnotationScale(DgnModelRefP model);

HST_END_DECLS

#ifdef __cplusplus

class HST_EXPORT WksTextStyle {
 public:
  // Reads an unsigned (justification) or a double (width, height) property into `value`. Returns true when
  // the style gives the property in that form; false, with `value` untouched, when it does not.
  bool GetProperty(int property, uint32_t& value) const;
  bool GetProperty(int property, double& value) const;

  // The font number of the style.
  uint32_t GetFontNo() const;

  // One more reference; the reference count after the call.
  int AddRef() const;
  // Gives back one reference; the object goes with the last. Returns the count left.
  int Release() const;

  // Units of resolution per working unit in the model of `cache`: the factor that turns the style's distances
  // into units of resolution. 1.0 for a null cache or one of a design that has gone.
  static double GetUorScale(HstCacheP cache);

  WksTextStyle(const WksTextStyle&) = delete;
  WksTextStyle& operator=(const WksTextStyle&) = delete;

 private:
  friend struct HstTextStyleAccess;  // the host's own code makes and reads styles
  struct Values;
  explicit WksTextStyle(const Values& values);
  ~WksTextStyle();
  Values* values_;
  mutable int references_ = 1;
};

class HST_EXPORT TextStyleManager {
 public:
  // The active text style, with one reference for the caller (give it back with Release()). Never null.
  static WksTextStyle* GetActiveStyle();
  // The font number of the active text style.
  static uint32_t GetActiveFontNo();
};

#endif
