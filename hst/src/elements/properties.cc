// The property query and the display component of surfaces and solids (hst/properties.h says what is
// reported, with which flags).
#include <hst/properties.h>

#include "elements/element_bytes.h"
#include "elements/element_services.h"
#include "elements/references.h"
#include "model/design.h"
#include "model/design_limits.h"
#include "model/element_kinds.h"
#include "model/lookup_hint.h"
#include "model/symbology.h"

#include <algorithm>
#include <typeinfo>

namespace hst::elements {
namespace {

// One element the query visits, and what tells the complex elements that hold it (for its "by cell"
// values): its descriptor's parents, the walk's holders, or else its model's table of holders.
struct Visit {
  const HstElementHeader* element;
  DgnModelRefP model;
  uint32_t filePos;
  uint32_t flags;                    // PROPSCALLBACK_FLAGS_COMPONENT, _DISPLAY_COMPONENT
  bool displayIgnored;               // a header whose display parameters come from a component
  const HstElmdscr* dscr = nullptr;  // the descriptor visited, when the query is on one
  const size_t* holders = nullptr;   // a component of the walk by index: the indices of the complex
  uint32_t depth = 0;                // elements holding it, outermost (the queried element) first
};

// The holders a walk by index keeps: the queried element and as many complex elements as a design nests.
constexpr uint32_t kWalkDepth = model::limits::kMaxNesting + 1;

// The index of the element of `model` at `filePos`, or -1 (also for no model).
ptrdiff_t indexOf(DgnModelRefP model, uint32_t filePos) {
  return filePos == HST_NO_FILE_POSITION || !model::isModel(model) ? -1 : model::elementIndex(model, filePos);
}

// The shown symbology of a model's element from outside a walk: through the model's table of holders.
// An element that is not in a model, or not a component, is held by nothing.
model::Symbology shownInModel(const HstElementHeader& element, DgnModelRefP model, uint32_t filePos) {
  return model::shownSymbology(element, model, [&](model::Symbology* holder) {
    if ((element.flags & HST_ELEMENT_COMPLEX_COMPONENT) == 0) return false;
    const ptrdiff_t index = indexOf(model, filePos);
    const size_t at = index < 0 ? model::kNoIndex : model::holderIndex(model, static_cast<size_t>(index));
    if (at == model::kNoIndex) return false;
    *holder = model::shownSymbology(model, at);
    return true;
  });
}

// The shown symbology of the element `d` holds: held by its parent descriptor, or, at the top of its chain,
// as its model holds it.
model::Symbology shownOfDescriptor(const HstElmdscr* d) {
  if (d->parent == nullptr || d->parent->el == nullptr) return shownInModel(*d->el, d->model, d->filePos);
  return model::shownSymbology(*d->el, d->model, [d](model::Symbology* holder) {
    *holder = shownOfDescriptor(d->parent);
    return true;
  });
}

// The shown symbology of the element at holders[depth - 1] of a walk by index.
model::Symbology shownInWalk(DgnModelRefP model, const size_t* holders, uint32_t depth) {
  const size_t index = holders[depth - 1];
  if (depth == 1) return model::shownSymbology(model, index);  // the queried element: as its model holds it
  return model::shownSymbology(*model::elementAtIndex(model, index), model, [=](model::Symbology* holder) {
    *holder = shownInWalk(model, holders, depth - 1);
    return true;
  });
}

// Out of line and cold: most elements store no value by level or by cell, and the query's frame stays as
// small as it was without them.
[[gnu::noinline, gnu::cold]] model::Symbology shownOf(const Visit& v) {
  if (v.dscr != nullptr) return shownOfDescriptor(v.dscr);
  if (v.holders == nullptr) return shownInModel(*v.element, v.model, v.filePos);
  return model::shownSymbology(*v.element, v.model, [&v](model::Symbology* holder) {
    *holder = shownInWalk(v.model, v.holders, v.depth);
    return true;
  });
}

// The index among the following elements of the component giving a surface's or solid's display
// parameters, or kNoDisplayComponent.
uint32_t displayIndex(const HstElementHeader* header) {
  if (header->type != model::kinds::kSurface && header->type != model::kinds::kSolid)
    return model::kinds::kNoDisplayComponent;
  model::kinds::SolidBody body;
  if (!readBody(header, &body) || body.displayComponent >= header->componentCount)
    return model::kinds::kNoDisplayComponent;
  return body.displayComponent;
}

// Calls fn(visit) for the handle's element, then for its components in file order (depth first).
// `header`, `model` and `filePos` are what the handle resolved to.
template <typename Fn>
void forEachVisited(const ElemHandle& handle, const HstElementHeader* header, DgnModelRefP model,
                    uint32_t filePos, Fn fn) {
  uint32_t display = displayIndex(header);
  const HstElmdscr* dscr = handle.GetElementDescr();
  fn(Visit{header, model, filePos, 0, display != model::kinds::kNoDisplayComponent, dscr});
  auto componentFlags = [display](uint32_t index) {
    return PROPSCALLBACK_FLAGS_COMPONENT | (index == display ? PROPSCALLBACK_FLAGS_DISPLAY_COMPONENT : 0u);
  };
  if (dscr != nullptr) {
    uint32_t index = 0;
    // Depth first over the component links, without recursion: go down, else along, else up and along.
    const HstElmdscr* d = dscr->firstElem;
    while (d != nullptr) {
      fn(Visit{d->el, d->model, d->filePos, componentFlags(index++), false, d});
      if (d->firstElem != nullptr) {
        d = d->firstElem;
        continue;
      }
      while (d != nullptr && d != dscr && d->next == nullptr) d = d->parent;
      d = (d == nullptr || d == dscr) ? nullptr : d->next;
    }
    return;
  }
  if (header->componentCount == 0) return;  // most elements: nothing follows
  // The components by index, so that the look-up hint stays on the element.
  const ptrdiff_t at = model::elementIndex(model, filePos);
  if (at < 0) return;
  const size_t first = static_cast<size_t>(at) + 1;
  const size_t end = std::min(first + header->componentCount, model->positions.size());
  // The complex elements open at each component, outermost first, and where each one's components end.
  size_t holders[kWalkDepth], ends[kWalkDepth];
  uint32_t depth = 1;
  bool tooDeep = false;  // nested deeper than the walk keeps: the model's table of holders answers
  holders[0] = static_cast<size_t>(at);
  ends[0] = end;
  for (size_t i = first; i < end; ++i) {
    while (depth > 1 && i >= ends[depth - 1]) --depth;
    const HstElementHeader* element = model::elementAtIndex(model, i);
    Visit visit{element, model, model->positions[i], componentFlags(static_cast<uint32_t>(i - first)), false};
    if (!tooDeep) {
      visit.holders = holders;
      visit.depth = depth;
    }
    fn(visit);
    if (element->componentCount != 0) {
      tooDeep = tooDeep || depth == kWalkDepth;
      if (tooDeep) continue;
      holders[depth] = i;
      ends[depth++] = i + 1 + element->componentCount;
    }
  }
}

PropsCallbackFlags flagsOf(uint32_t bits) {
  return static_cast<PropsCallbackFlags>(bits);
}

StatusInt report(IQueryProperties& query, uint32_t mask, const Visit& v) {
  const HstElementHeader& e = *v.element;
  const uint32_t display = v.flags | (v.displayIgnored ? PROPSCALLBACK_FLAGS_IGNORE : 0u);
  if (mask & ELEMENT_PROPERTY_LEVEL) {
    EachLevelArg arg(e.level, flagsOf(display), v.model, v.filePos);
    query.EachLevelCallback(arg);
  }
  if (mask & ELEMENT_PROPERTY_COLOR) {
    const uint32_t flags = display | PROPSCALLBACK_FLAGS_COLOR_INDEX;
    EachColorArg arg(e.color, flagsOf(flags), v.model, v.filePos);
    query.EachColorCallback(arg);
    if (e.color == HST_COLOR_BYLEVEL || e.color == HST_COLOR_BYCELL) [[unlikely]] {
      EachColorArg shownArg(shownOf(v).color, flagsOf(flags | PROPSCALLBACK_FLAGS_SHOWN), v.model, v.filePos);
      query.EachColorCallback(shownArg);
    }
  }
  if (mask & ELEMENT_PROPERTY_LINESTYLE) {
    EachLineStyleArg arg(e.style, flagsOf(display), v.model, v.filePos);
    query.EachLineStyleCallback(arg);
    if (e.style == HST_STYLE_BYLEVEL || e.style == HST_STYLE_BYCELL) [[unlikely]] {
      EachLineStyleArg shownArg(shownOf(v).style, flagsOf(display | PROPSCALLBACK_FLAGS_SHOWN), v.model,
                                v.filePos);
      query.EachLineStyleCallback(shownArg);
    }
  }
  if (mask & ELEMENT_PROPERTY_WEIGHT) {
    EachWeightArg arg(e.weight, flagsOf(display), v.model, v.filePos);
    query.EachWeightCallback(arg);
    if (e.weight == HST_WEIGHT_BYLEVEL || e.weight == HST_WEIGHT_BYCELL) [[unlikely]] {
      EachWeightArg shownArg(shownOf(v).weight, flagsOf(display | PROPSCALLBACK_FLAGS_SHOWN), v.model,
                             v.filePos);
      query.EachWeightCallback(shownArg);
    }
  }
  if (mask & ELEMENT_PROPERTY_ELEMENTCLASS) {
    EachElementClassArg arg(e.elementClass, flagsOf(v.flags), v.model, v.filePos);
    query.EachElementClassCallback(arg);
  }
  if (mask & ELEMENT_PROPERTY_FONT) {
    uint32_t font = 0;
    bool has = false;
    if (e.type == model::kinds::kText)
      has = readBodyField<model::kinds::TextBody>(&e, offsetof(model::kinds::TextBody, font), &font);
    else if (e.type == model::kinds::kTextNode)
      has = readBodyField<model::kinds::TextNodeBody>(&e, offsetof(model::kinds::TextNodeBody, font), &font);
    if (has) {
      EachFontArg arg(font, flagsOf(v.flags), v.model, v.filePos);
      query.EachFontCallback(arg);
    }
  }
  return HST_SUCCESS;
}

// What the host knows of a query object's class: whether it keeps the default mask, and which categories it
// takes with the default callbacks, which do nothing and need not be called (class and font: the categories
// this host reports that an object may leave to the defaults).
struct QueryShape {
  const std::type_info* type = nullptr;  // the object's dynamic type
  bool asksMask = true;                  // its mask is its own: asked on every query
  uint32_t mask = 0;                     // its mask (ANDed with its own when it asks), less the defaults
};
QueryShape lastShape;  // of the class queried last

// True when the object's `member` is the host's own default. GCC tells the function that a virtual call on
// an object reaches; with other compilers every callback is called.
template <typename Base, typename R, typename... Args>
bool keepsDefault([[maybe_unused]] IQueryProperties& query, [[maybe_unused]] R (Base::*member)(Args...)) {
#if defined(__GNUC__) && !defined(__clang__)
  struct HostDefaults final : IQueryProperties {};
  static HostDefaults defaults;
  using Function = R (*)(Base*, Args...);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpmf-conversions"
#pragma GCC diagnostic ignored "-Wpedantic"
  return reinterpret_cast<Function>(query.*member) == reinterpret_cast<Function>(defaults.*member);
#pragma GCC diagnostic pop
#else
  return false;
#endif
}

[[gnu::noinline]] QueryShape shapeOf(IQueryProperties& query) {
  uint32_t skipped = 0;
  if (keepsDefault(query, &IProcessProperties::EachElementClassCallback))
    skipped |= ELEMENT_PROPERTY_ELEMENTCLASS;
  if (keepsDefault(query, &IProcessProperties::EachFontCallback)) skipped |= ELEMENT_PROPERTY_FONT;
  QueryShape shape;
  shape.type = &typeid(query);
  shape.asksMask = !keepsDefault(query, &IQueryProperties::GetQueryPropertiesMask);
  shape.mask = (shape.asksMask ? ~uint32_t{0} : uint32_t{ELEMENT_PROPERTY_ALL}) & ~skipped;
  return shape;
}

// The categories to report to `query`: its mask, less those whose callbacks are the host's defaults.
uint32_t maskOf(IQueryProperties& query) {
  if (&typeid(query) != lastShape.type) [[unlikely]]
    lastShape = shapeOf(query);
  return lastShape.asksMask ? query.GetQueryPropertiesMask() & lastShape.mask : lastShape.mask;
}

// Reports an element visited alone, asking the query for its mask first.
[[gnu::always_inline]] inline StatusInt reportAlone(IQueryProperties& query, const Visit v) {
  return report(query, maskOf(query), v);
}

// The descriptor at preorder index `index` among the components of `dscr`, or null.
const HstElmdscr* componentAt(const HstElmdscr* dscr, uint32_t index) {
  const HstElmdscr* found = nullptr;
  uint32_t i = 0;
  const HstElmdscr* d = dscr->firstElem;
  while (d != nullptr && found == nullptr) {
    if (i++ == index) found = d;
    if (d->firstElem != nullptr) {
      d = d->firstElem;
      continue;
    }
    while (d != nullptr && d != dscr && d->next == nullptr) d = d->parent;
    d = (d == nullptr || d == dscr) ? nullptr : d->next;
  }
  return found;
}

}  // namespace
}  // namespace hst::elements

// Every element a filter judges is queried, mostly one without components whose own header gives its
// display parameters, on a descriptor or on a handle resolved just before: that one is reported right here
// (flatten: one frame for the report and its callbacks), and the walk over components is the long way.
[[gnu::flatten]] StatusInt PropertyContext::QueryElementProperties(const ElemHandle& element,
                                                                   IQueryProperties* query) {
  if (query != nullptr) [[likely]] {
    const HstElmdscr* dscr = element.dscr_;
    if (dscr != nullptr) {
      if (dscr->firstElem == nullptr && dscr->el != nullptr &&
          hst::elements::displayIndex(dscr->el) == hst::model::kinds::kNoDisplayComponent)
        return hst::elements::reportAlone(
            *query, hst::elements::Visit{dscr->el, dscr->model, dscr->filePos, 0, false, dscr});
    } else if (const HstElementHeader* header =
                   hst::model::hint::lastRefElement(element.ref_, element.model_)) {
      if (header->componentCount == 0 &&
          hst::elements::displayIndex(header) == hst::model::kinds::kNoDisplayComponent)
        return hst::elements::reportAlone(
            *query, hst::elements::Visit{header, element.model_,
                                         hst::model::hint::decodeRef(element.ref_).filePos, 0, false});
    }
  }
  return queryProperties(element, query);
}

// QueryElementProperties, the long way: any handle, components included.
[[gnu::noinline, gnu::flatten]] StatusInt PropertyContext::queryProperties(const ElemHandle& element,
                                                                           IQueryProperties* query) {
  if (query == nullptr) return HST_ERR_BAD_ARG;
  // What the handle resolves to, asked once.
  const HstElmdscr* dscr = element.dscr_;
  DgnModelRefP model = dscr != nullptr ? dscr->model : element.model_;
  uint32_t filePos = HST_NO_FILE_POSITION;
  const HstElementHeader* header = nullptr;
  if (dscr != nullptr) {
    header = dscr->el;
    filePos = dscr->filePos;
  } else if (element.ref_ != nullptr) {
    header = hst::elements::refElement(element.ref_, model, &filePos);
  }
  if (header == nullptr) return HST_ERR_BAD_ARG;
  const uint32_t mask = hst::elements::maskOf(*query);
  hst::elements::forEachVisited(element, header, model, filePos, [&](const hst::elements::Visit& v) {
    hst::elements::report(*query, mask, v);
  });
  return HST_SUCCESS;
}

void IProcessProperties::EachLevelCallback(EachLevelArg&) {}
void IProcessProperties::EachColorCallback(EachColorArg&) {}
void IProcessProperties::EachLineStyleCallback(EachLineStyleArg&) {}
void IProcessProperties::EachFontCallback(EachFontArg&) {}
void IProcessProperties::EachTextStyleCallback(EachTextStyleArg&) {}
void IProcessProperties::EachDimStyleCallback(EachDimStyleArg&) {}
void IProcessProperties::EachMLineStyleCallback(EachMLineStyleArg&) {}
void IProcessProperties::EachMaterialCallback(EachMaterialArg&) {}
void IProcessProperties::EachWeightCallback(EachWeightArg&) {}
void IProcessProperties::EachElementClassCallback(EachElementClassArg&) {}
void IProcessProperties::EachTransparencyCallback(EachTransparencyArg&) {}
void IProcessProperties::EachThicknessCallback(EachThicknessArg&) {}
void IProcessProperties::EachDisplayPriorityCallback(EachDisplayPriorityArg&) {}
void IProcessProperties::EachElementTemplateCallback(EachElementTemplateArg&) {}
ElementProperties IQueryProperties::GetQueryPropertiesMask() {
  return ELEMENT_PROPERTY_ALL;
}
QueryPropertyPurpose IQueryProperties::GetQueryPropertiesPurpose() {
  return QUERY_PROPERTY_PURPOSE_QUERY;
}

void hst::elements::forgetQueryClasses() {
  hst::elements::lastShape = hst::elements::QueryShape{};
}

StatusInt ComplexHeaderDisplayHandler::GetComponentForDisplayParams(ElemHandle& component,
                                                                    const ElemHandle& header) {
  if (&component == &header || !header.IsValid()) return HST_ERR_BAD_ARG;
  uint32_t index = hst::elements::displayIndex(header.GetElement());
  if (index == hst::model::kinds::kNoDisplayComponent) return HST_ERR_NOT_FOUND;
  if (const HstElmdscr* dscr = header.GetElementDescr()) {
    const HstElmdscr* found = hst::elements::componentAt(dscr, index);
    if (found == nullptr) return HST_ERR_NOT_FOUND;
    component.SetElementDescr(const_cast<HstElmdscr*>(found), false);
    return HST_SUCCESS;
  }
  DgnModelRefP model = header.GetModelRef();
  uint32_t pos = hst::model::displayComponentPosition(model, header.GetFilePos());
  ElementRefP ref = pos == hst::model::kNoPosition ? nullptr : hst::elements::makeRef(model, pos);
  if (ref == nullptr) return HST_ERR_NOT_FOUND;
  component.SetElementRef(ref, model);
  return HST_SUCCESS;
}
