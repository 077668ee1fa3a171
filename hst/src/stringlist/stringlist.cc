// String lists. Each row lives in its own allocation, so that the pointers hstStringList_getMember hands out
// stay put while other rows are inserted, deleted or sorted. Lists kept in resource files are read and
// written by the resource family (resource/stringlist_resources.cc).
#include <hst/stringlist.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

// In a list, info has exactly infoFieldCount values. newRow sets that size and copying keeps it;
// the field calls check only against infoFieldCount and rely on it.
struct Row {
  std::string text;
  std::vector<int32_t> info;
};

}  // namespace

// The field count is kept apart from the rows because an empty list has one too, and rows inserted
// later take their size from it.
struct StringList {
  int infoFieldCount = 0;
  std::vector<std::unique_ptr<Row>> rows;
};

namespace {

std::unique_ptr<Row> newRow(int infoFieldCount) {
  auto row = std::make_unique<Row>();
  row->info.assign(static_cast<size_t>(infoFieldCount), 0);
  return row;
}

// Covers a null list as well as an index out of range, so callers can use the row at once.
bool validRow(const StringList* list, int index) {
  return list && index >= 0 && static_cast<size_t>(index) < list->rows.size();
}

// Compares byte by byte as unsigned values, so bytes from 128 up sort after ASCII. Only A to Z are
// folded: with ignoreCase "B" equals "b", without it "Z" (90) comes before "a" (97). When one text
// begins the other, the shorter is first: "ab" before "abc".
int compareText(const std::string& a, const std::string& b, bool ignoreCase) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ignoreCase) {
      if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
      if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    }
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

StringList* hstStringList_create(int numMembers, int numInfoFields) {
  if (numMembers < 0 || numInfoFields < 0) return nullptr;
  // Until release() the unique_ptr owns the list, so running out of memory halfway frees the rows
  // already made. No exception of the library leaves the function.
  try {
    auto list = std::make_unique<StringList>();
    list->infoFieldCount = numInfoFields;
    list->rows.reserve(static_cast<size_t>(numMembers));
    for (int i = 0; i < numMembers; ++i) list->rows.push_back(newRow(numInfoFields));
    return list.release();
  } catch (const std::exception&) {
    return nullptr;
  }
}

void hstStringList_destroy(StringList* list) {
  delete list;
}

int hstStringList_getCount(const StringList* list) {
  return list ? static_cast<int>(list->rows.size()) : 0;
}

int hstStringList_getInfoFieldCount(const StringList* list) {
  return list ? list->infoFieldCount : 0;
}

StatusInt hstStringList_getMember(const char** stringP, int32_t** infoFieldsP, const StringList* list,
                                  int index) {
  if (!validRow(list, index)) return HST_ERR_BAD_ARG;
  Row& row = *list->rows[static_cast<size_t>(index)];
  // Hands out pointers into the row, not copies. They last until the row is deleted or its list
  // destroyed, and the text pointer also ends when the text is set again.
  if (stringP) *stringP = row.text.c_str();
  if (infoFieldsP) *infoFieldsP = row.info.empty() ? nullptr : row.info.data();
  return HST_SUCCESS;
}

StatusInt hstStringList_setMember(StringList* list, int index, const char* string,
                                  const int32_t* infoFields) {
  if (!validRow(list, index)) return HST_ERR_BAD_ARG;
  Row& row = *list->rows[static_cast<size_t>(index)];
  try {
    // Done before the info fields are touched, because it is the step that can fail: on
    // HST_ERR_NO_MEMORY the row is as it was.
    row.text.assign(string ? string : "");
  } catch (const std::bad_alloc&) {
    return HST_ERR_NO_MEMORY;
  }
  // Null leaves the fields as they are; otherwise the caller must supply infoFieldCount values.
  if (infoFields) std::copy(infoFields, infoFields + row.info.size(), row.info.begin());
  return HST_SUCCESS;
}

StatusInt hstStringList_insertMember(int* indexP, StringList* list, int index, int count) {
  if (!list || count < 1) return HST_ERR_BAD_ARG;
  int size = static_cast<int>(list->rows.size());
  if (index == -1) index = size;
  // An index equal to size is allowed and appends. The last test is written as a subtraction so
  // that size + count cannot overflow an int.
  if (index < 0 || index > size || count > INT32_MAX - size) return HST_ERR_BAD_ARG;
  try {
    // The new rows are built aside, so a failed allocation leaves the list unchanged.
    std::vector<std::unique_ptr<Row>> fresh;
    fresh.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) fresh.push_back(newRow(list->infoFieldCount));
    list->rows.insert(list->rows.begin() + index, std::make_move_iterator(fresh.begin()),
                      std::make_move_iterator(fresh.end()));
  } catch (const std::exception&) {
    return HST_ERR_NO_MEMORY;
  }
  // Reports the place actually used: -1 on a list of 4 rows gives 4.
  if (indexP) *indexP = index;
  return HST_SUCCESS;
}

StatusInt hstStringList_deleteMember(StringList* list, int index, int count) {
  if (!list || count < -1) return HST_ERR_BAD_ARG;
  int size = static_cast<int>(list->rows.size());
  if (index < 0 || index > size) return HST_ERR_BAD_ARG;
  // A count of -1, or one reaching past the end, deletes to the end: with 10 rows, index 7 and
  // count 5, end is 10. The comparison with size - index comes first, so index + count cannot
  // overflow.
  int end = (count == -1 || count > size - index) ? size : index + count;
  list->rows.erase(list->rows.begin() + index, list->rows.begin() + end);
  return HST_SUCCESS;
}

namespace {

// hstStringList_copy, the long way: the rows copied into a new vector, so that dest is unchanged when memory
// runs out.
[[gnu::noinline]] StatusInt copyRows(StringList* dest, const StringList* src) {
  try {
    std::vector<std::unique_ptr<Row>> rows;
    rows.reserve(src->rows.size());
    // Copies text and info into a new allocation, so the two lists share nothing afterwards.
    for (const auto& row : src->rows) rows.push_back(std::make_unique<Row>(*row));
    dest->rows = std::move(rows);
  } catch (const std::exception&) {
    return HST_ERR_NO_MEMORY;
  }
  // Changed only once the new rows are in place; after a failure the old rows still match their
  // old count.
  dest->infoFieldCount = src->infoFieldCount;
  return HST_SUCCESS;
}

}  // namespace

// A saved query made live copies its tag list for every element judged, mostly an empty list onto an empty
// one: that copy is a leaf, and everything else goes the long way.
StatusInt hstStringList_copy(StringList* dest, const StringList* src) {
  if (!dest || !src) return HST_ERR_BAD_ARG;
  if (dest == src) return HST_SUCCESS;
  // With no rows on either side only the field count has to be carried over, and nothing is
  // allocated.
  if (src->rows.empty() && dest->rows.empty()) {
    dest->infoFieldCount = src->infoFieldCount;
    return HST_SUCCESS;
  }
  return copyRows(dest, src);
}

StatusInt hstStringList_sort(StringList* list, int key, int ascending, int ignoreCase) {
  // Key -1 sorts by text and 0 or more by that info field. The upper bound keeps the comparison
  // inside info.
  if (!list || key < -1 || key >= list->infoFieldCount) return HST_ERR_BAD_ARG;
  auto compare = [key, ignoreCase](const std::unique_ptr<Row>& a, const std::unique_ptr<Row>& b) {
    if (key == -1) return compareText(a->text, b->text, ignoreCase != 0);
    int32_t x = a->info[static_cast<size_t>(key)], y = b->info[static_cast<size_t>(key)];
    // Compares rather than subtracts, since the difference of two 32-bit values may overflow.
    return x < y ? -1 : x > y ? 1 : 0;
  };
  // Descending keeps equal rows in their order too, so it is its own comparison rather than a reversal.
  std::stable_sort(list->rows.begin(), list->rows.end(), [&](const auto& a, const auto& b) {
    int c = compare(a, b);
    return ascending ? c < 0 : c > 0;
  });
  return HST_SUCCESS;
}

StatusInt hstStringList_getInfoField(int32_t* valueP, const StringList* list, int index, int fieldIndex) {
  // On any refusal *valueP is left untouched.
  if (!valueP || !validRow(list, index) || fieldIndex < 0 || fieldIndex >= list->infoFieldCount)
    return HST_ERR_BAD_ARG;
  *valueP = list->rows[static_cast<size_t>(index)]->info[static_cast<size_t>(fieldIndex)];
  return HST_SUCCESS;
}

StatusInt hstStringList_setInfoField(StringList* list, int index, int fieldIndex, int32_t value) {
  // The field index is checked here because the vector access below does no check of its own.
  if (!validRow(list, index) || fieldIndex < 0 || fieldIndex >= list->infoFieldCount) return HST_ERR_BAD_ARG;
  list->rows[static_cast<size_t>(index)]->info[static_cast<size_t>(fieldIndex)] = value;
  return HST_SUCCESS;
}
