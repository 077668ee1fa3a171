// The element services (hst/src/elements/) as the host's reset sees them, and what their pools share.
//
// The family's parts have headers of their own: element_bytes.h (reading element bytes), references.h
// (caches and references), descriptor_pool.h (descriptor memory), value_pool.h (tag values and text
// buffers), descriptors.h (the draw record of hstElmdscr_display).
#pragma once

#include <cstddef>

// Under AddressSanitizer every descriptor and value is a block of its own, so that a use after release is
// caught rather than hidden by reuse.
#if defined(__SANITIZE_ADDRESS__)
#define HST_ELEMENTS_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HST_ELEMENTS_POOL 0
#endif
#endif
#ifndef HST_ELEMENTS_POOL
#define HST_ELEMENTS_POOL 1
#endif

namespace hst::elements {

// Frees the descriptor and tag-value memory the services keep for reuse, forgets the draw record and starts a
// new generation of caches and references. Descriptors and values handed out before stay the caller's.
void resetElements();

// Forgets what the property query learnt of the callback objects' classes (which callbacks are the host's
// defaults), before a plug-in's library, and the classes with it, goes.
void forgetQueryClasses();

// True when the pools keep blocks given back for reuse (not under AddressSanitizer).
inline constexpr bool kPooled = HST_ELEMENTS_POOL != 0;

}  // namespace hst::elements
