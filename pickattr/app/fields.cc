#include "app/fields.h"

#include <cstring>

void copyToField(char* field, size_t capacity, const char* text) {
  size_t length = strnlen(text, capacity);
  if (length >= capacity) {
    length = capacity - 1;
    // Back off to the start of the UTF-8 character that would be split.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memmove(field, text, length);
  std::memset(field + length, 0, capacity - length);
}
