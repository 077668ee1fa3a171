// hst/scan.h: scanning a model's elements in file order, and the file positions that scans and the locate
// deliver.
//
// A scan is prepared in a scan list (HstScanList), started on one model with hstScan_initialize and read with
// repeated hstScan_file calls, each filling the caller's buffer with the file positions of the next elements
// the list lets through, in file order. The host runs one scan at a time: hstScan_initialize replaces the one
// before. The caller owns the scan list, the buffer and the cursor; the host keeps a copy of the list.
#pragma once

#include <hst/base.h>
#include <hst/model.h>

HST_BEGIN_DECLS

// Bits of HstScanList::options.
#define HST_SCAN_COMPONENTS 0x4000u  // deliver complex components too, each after the header it belongs to

// Values of HstScanList::returnMode.
#define HST_SCAN_RETURN_POSITIONS 2  // the buffer receives file positions, 32 bits (two 16-bit words) each

// What a scan lets through. The offsets are fixed: callers may set the 16-bit words at byte 2 (options) and
// byte 116 (returnMode) directly.
typedef struct HstScanList {
  uint16_t size;         //   0: sizeof(HstScanList); hstScan_initialize refuses a list without it
  uint16_t options;      //   2: HST_SCAN_* bits; without HST_SCAN_COMPONENTS only outermost elements come
  uint16_t typeMask[8];  //   4: type t (1 to 128) comes when bit (t - 1) % 16 of word (t - 1) / 16 is set;
                         //      types outside 1 to 128 always come
  uint32_t rangeCheck;   //  20: non-zero: only elements at file positions rangeLow <= p < rangeHigh come
  uint32_t rangeLow;     //  24
  uint32_t rangeHigh;    //  28
  uint32_t drawnOnly;    //  32: non-zero: only elements that are drawn come (not deleted); zero: deleted
                         //      elements come as well
  uint8_t reserved[80];  //  36: zero
  uint16_t returnMode;   // 116: HST_SCAN_RETURN_POSITIONS, the only mode this host has
  uint16_t reserved2;    // 118: zero
} HstScanList;           // 120 bytes

// Fills *scanList with the defaults: options 0, every type, no range check, deleted elements included,
// positions returned. Returns HST_SUCCESS, or HST_ERR_BAD_ARG for a null scanList.
HST_EXPORT StatusInt hstScan_initScanlist(HstScanList* scanList);

// Turns the file-position range check off. Returns HST_SUCCESS, or HST_ERR_BAD_ARG for a null scanList.
HST_EXPORT StatusInt hstScan_noRangeCheck(HstScanList* scanList);

// Lets only drawn elements through (deleted elements are never drawn). Returns HST_SUCCESS, or
// HST_ERR_BAD_ARG for a null scanList.
HST_EXPORT StatusInt hstScan_setDrawnElements(HstScanList* scanList);

// Starts a scan of `model` with a copy of *scanList. Returns HST_SUCCESS, or HST_ERR_BAD_ARG for no model, a
// null list, a list whose size is not sizeof(HstScanList) or whose returnMode is not one this host has.
HST_EXPORT StatusInt hstScan_initialize(DgnModelRefP model, const HstScanList* scanList);

// Fills `buffer` with the file positions of the next elements the scan lets through, in file order (each
// complex header before its components), starting with the first element at or after *cursorP. On entry
// *countP is the room in the buffer in 16-bit words; the room used is the smaller of it and bufferSize / 2.
// On return *countP is the number of 16-bit words written (two per position) and *cursorP the position to
// go on from; positions are written as unaligned uint32_t values. Returns HST_SUCCESS when the scan has
// reached the model's end (the buffer may hold the last positions), HST_SCAN_MORE when the buffer is full
// and more positions follow; HST_ERR_BAD_ARG for a null argument or room for no position (*countP 0);
// HST_ERROR when no scan was started or its model has gone (*countP 0).
HST_EXPORT StatusInt hstScan_file(void* buffer, int* countP, int bufferSize, uint32_t* cursorP);

// Modes of hstElement_getFilePos.
#define HST_FILEPOS_EOF 0           // the active model's end position: just past its last element
#define HST_FILEPOS_LAST_LOCATED 1  // the element just located (hst/locate.h)

// Mode 0: returns the end position of the active model and stores the model in *modelP (when not null).
// Mode 1: returns the file position of the element just located and stores its model in *modelP;
// HST_NO_FILE_POSITION and a null model when none is. Any other mode: HST_NO_FILE_POSITION (and null).
HST_EXPORT uint32_t hstElement_getFilePos(int mode, DgnModelRefP* modelP);

HST_END_DECLS

#ifdef __cplusplus
static_assert(sizeof(HstScanList) == 120, "scan list is 120 bytes");
static_assert(offsetof(HstScanList, options) == 2);
static_assert(offsetof(HstScanList, returnMode) == 116);
#endif
