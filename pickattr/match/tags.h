// The tag filter: judges an element by the values of its tags against the tag criteria list in force
// (activeTagList), four rows per criterion, evaluated strictly from left to right. An element that passes it
// has its tags drawn, with tagDisplayGuard and the typemask bit of tag elements (type 37) set for the time of
// the drawing so that the tag elements drawn pass the match themselves.
//
// The chain of the element's tag elements and every tag value extracted are released before a call returns;
// tagDisplayGuard and type bit 37 are clear again when the filter returns.
#pragma once

#include <hst/elmdscr.h>
#include <hst/model.h>
#include <hst/stringlist.h>
#include <hst/tag.h>

#include <cstdint>

// Operator codes of a criterion (info field 1 of its second row): tag value OP criterion value.
enum TagOperator {
  kTagEqual = 1,
  kTagGreater = 2,
  kTagLess = 3,
  kTagGreaterOrEqual = 4,
  kTagLessOrEqual = 5,
  kTagNotEqual = 6,
};

// Connector codes (info field 1 of its fourth row): how a criterion joins the next.
enum TagConnector { kTagAnd = 1, kTagOr = 2 };

// Result of findTagValue when no tag of that set and name is attached.
constexpr int kTagNotFound = 0x8000;

// 1 when the element passes the tag criteria of activeTagList (or there are none), 0 otherwise. Tag
// elements themselves, and every element while tags are being drawn, pass at once.
int matchTags(const void* element, DgnModelRefP model);
// The same for an element whose type the caller has already taken (hstElement_getType): the match driver
// knows it from choosing the element's group.
int matchTagsOfType(const void* element, DgnModelRefP model, int type);

// Evaluates criterion `index` of `list` against the element's tag elements `tags`: 1 when the named tag is
// attached and its value meets the operator and value, 0 otherwise. *connector receives the criterion's
// connector code whatever the result. A first row without a "." before the tag name, or with a set name over
// 32 or a tag name over 35 bytes, names no tag (0).
int matchTagCriterion(int index, int32_t* connector, HstElmdscr* tags, DgnModelRefP model,
                      const StringList* list);

// Looks for the first tag of set `setName` named `tagName` (both compared without regard to case) among the
// tag elements `tags`. Returns 0 with the value in *value, which the caller releases with hstTag_freeValue,
// or kTagNotFound (also when an extraction fails on the way).
int findTagValue(HstElmdscr* tags, HstTagValue** value, DgnModelRefP model, const char* setName,
                 const char* tagName);

// 1 when the tag value meets `operatorCode` against the criterion value `valueText`, 0 otherwise. A number
// is read from the start of the text; an empty text, or one that begins with no number, never meets an
// integer or double tag.
int compareTagValue(const HstTagValue* value, const char* valueText, int32_t operatorCode);
