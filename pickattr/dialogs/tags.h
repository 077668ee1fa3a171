// The tags dialog: builds the tag criteria list activeTagList that the tag filter evaluates. Its three list
// boxes reach it through the list-box hook (tag names, operators, criteria) and its four push buttons through
// the push-button hook (add, remove, AND, OR). The criteria list box shows and edits activeTagList itself, so
// every edit is in force at once; when the dialog closes the criteria move to a new list object, which stays
// activeTagList for as long as the plug-in is loaded.
#pragma once

#include <hst/dialog.h>
#include <hst/model.h>
#include <hst/stringlist.h>
#include <hst/tag.h>

// Items of the tags dialog.
constexpr int kTagNameListItem = 901;   // 'lBox': "set.tag" of every tag of the active model
constexpr int kOperatorListItem = 902;  // 'lBox': string list 901, the operator code in info field 1
constexpr int kTagValueItem = 901;      // 'dTxt': the value compared with
constexpr int kCriteriaListItem = 903;  // 'lBox': activeTagList, four rows (columns) per criterion

// Bytes of a "set.tag" text with its terminator: room for the longest set and tag names the host allows.
constexpr int kTagNameTextSize = 2 * HST_TAG_NAME_SIZE;

// Not found (selectedTagName).
constexpr int kTagNameMissing = 0x8000;

// List handlers behind listBoxHook; each reports messages 50 and 51 handled and every other not handled.
// Tag names: 50 attaches a new sorted list of the active model's tags (refusing the item when none can be
// made), 51 destroys it. Operators: 50 attaches string list 901, 51 destroys it. Criteria: 50 attaches
// activeTagList (made empty when there is none), 51 moves the criteria to a new list that becomes
// activeTagList.
void tagNameListHandler(DialogMessage* dmP);
void operatorListHandler(DialogMessage* dmP);
void criteriaListHandler(DialogMessage* dmP);

// A new list of "set.tag" rows, one per tag definition of every tag set of the active model, sorted; the
// caller owns it. Null when no list can be made.
StringList* buildTagNameList();

// Appends one "set.tag" row (two info fields of 0) to `list` for each tag definition of each tag set of
// `model`. Returns the status of listing the sets (nothing added); otherwise 0, also when a set's definitions
// cannot be read or a row cannot be added, which ends the walk with the rows added so far.
int appendTagNames(StringList* list, DgnModelRefP model);

// Copies the text of the first selected row of the tag-name list of `db` into `text` (kTagNameTextSize
// bytes). Returns 0, or kTagNameMissing when the dialog, the list box, its string list or a selection is
// missing.
int selectedTagName(char* text, DialogBox* db);

// Push button 901: appends the criterion of the selected tag, the selected operator and the value text,
// joined to a following criterion by AND. Adds nothing when any of them is missing or empty, or when the
// operator row carries no operator code (1 to 6).
void addTagCriterion(DialogMessage* dmP);

// Push button 902: deletes the criterion of the first selected line of the criteria list.
void removeTagCriterion(DialogMessage* dmP);

// Push buttons 903 (AND) and 904 (OR): sets the connector of the criterion of the first selected line.
void setTagConnector(DialogMessage* dmP);
