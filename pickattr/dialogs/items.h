// Ids of pickattr.rsc that more than one of the dialog hooks names: items, menus, message lists and the
// string lists behind the list boxes. The dialog ids themselves are in host/dialogs.h.
#pragma once

// Items of the main dialog.
constexpr int kTypeListItem = 101;   // 'lBox': its selection is typemask
constexpr int kLevelListItem = 101;  // 'lvLs': its selection is the level mask
constexpr int kLevelMenu = 101;      // 'pMen' of the level list
constexpr int kTypeMenu = 102;       // 'pMen' of the type list

// Push buttons of the tags dialog: each number is both the button's push-button argument and its item id.
enum : int { kAddTagButton = 901, kRemoveTagButton = 902, kAndTagButton = 903, kOrTagButton = 904 };

// Entries of both list menus.
enum : int { kMenuSelectAll = 101, kMenuSelectNone = 102, kMenuInvert = 103 };

// Message list 102: labels.
constexpr int kLabelList = 102;
enum : int { kLabelClearAll = 0, kLabelSelectAll = 1, kLabelAnd = 2, kLabelOr = 3 };
constexpr int kLabelSize = 64;  // bytes, terminator included

// Message list 1, entry 2: the question asked when the main dialog's window is closed.
constexpr int kGeneralMessages = 1;
constexpr int kCloseQuestion = 2;

// Synonym lists of the properties dialog.
constexpr int kPropertyEnableSynonyms = 802;  // the nine property toggles
constexpr int kPropertyValueSynonyms = 801;   // the nine property values
