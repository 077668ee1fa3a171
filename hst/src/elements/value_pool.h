// Tag values and text buffers, kept for reuse: a filter that reads the tags or the text of every element it
// judges allocates nothing once the pools hold some. A value or buffer handed out is the caller's until it is
// given back.
#pragma once

#include <hst/tag.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace hst::elements {

// A new tag value of `type` with room for a string of `stringBytes` bytes and its terminator right after it
// (value.string points there, zero-filled); null when memory runs out.
HstTagValue* newTagValue(uint16_t type, size_t stringBytes);
void freeTagValue(HstTagValue* value);

// The number of tag values handed out and not yet released.
size_t liveTagValues();

// An empty buffer for a text block, with the capacity of one given back before when there is one.
std::u16string takeTextBuffer();
void giveTextBuffer(std::u16string&& buffer);

// Frees the values and buffers the pool keeps. Values handed out before stay the caller's.
void resetValuePool();

}  // namespace hst::elements
