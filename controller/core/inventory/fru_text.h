// FRU type/length fields and HPI text buffers: conversion of the IPMI FRU
// field encodings (binary, BCD plus, 6-bit packed ASCII, 8-bit text) to
// SaHpiTextBufferT and back, and small helpers over text buffers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "common/SaHpi.h"

// Converts one FRU field (its type/length byte and data) into `out`.
// `language` is the language code of the area the field belongs to.
// The end marker 0xC1 leaves `out` unchanged.
void FruFieldDecode(SaHpiTextBufferT* out, uint8_t type_length, const uint8_t* data, SaHpiLanguageT language);

// Encodes `text` as FRU type `type` (1 BCD plus, 2 6-bit ASCII, 3 8-bit,
// 4 binary) into `dest` (zero-filled first) and its type/length byte.
// 0 when the text is empty, dest is null, capacity too small or the type
// unknown; else 1.
int FruFieldEncode(const SaHpiTextBufferT* text, int type, uint8_t* dest, size_t capacity, uint8_t* type_length);

uint8_t FruTypeLengthMake(int type, int length);
void FruTypeLengthSplit(uint8_t type_length, int* type, int* length);
// Characters held by a field with this type/length byte.
int FruTypeLengthCharCount(uint8_t type_length);
// Bytes needed for `count` characters of FRU type `type` (1 to 4 as above).
int FruTypeLengthByteCount(int type, int count);

int TextBufferCharCount(const SaHpiTextBufferT* buf);
int TextBufferByteCount(const SaHpiTextBufferT* buf, int chars);
void TextBufferCopy(SaHpiTextBufferT* out, const SaHpiTextBufferT* in);
void TextBufferSubstring(SaHpiTextBufferT* out, const SaHpiTextBufferT* in, int start, int count);
int TextBufferAppend(SaHpiTextBufferT* buf, const SaHpiTextBufferT* tail);
void TextBufferSetString(SaHpiTextBufferT* buf, const char* s);
void TextBufferSetStdString(SaHpiTextBufferT* buf, const std::string& s);
int TextBufferPrintf(SaHpiTextBufferT* buf, const char* format, ...) __attribute__((format(printf, 2, 3)));
int TextBufferVPrintf(SaHpiTextBufferT* buf, const char* format, va_list args);
void TextBufferSet(SaHpiTextBufferT* buf, SaHpiTextTypeT type, SaHpiLanguageT language, size_t length,
                   const void* data);
int TextBufferStartsWith(const SaHpiTextBufferT* buf, const char* s);
// Append one byte, or one byte as two upper-case hexadecimal digits; a full
// buffer is left as it is.
void TextBufferAppendByte(SaHpiTextBufferT* buf, uint8_t byte);
void TextBufferAppendHex(SaHpiTextBufferT* buf, uint8_t byte);
std::string TextBufferToString(const SaHpiTextBufferT* buf);

extern const SaHpiTextBufferT TextBufferUnknown;  // TEXT, English, "UNKNOWN"
extern const SaHpiTextBufferT TextBufferEmpty;    // TEXT, English, empty

// Name of an SMBIOS chassis type code 1..23, else null.
const char* ChassisTypeName(int code);

// Time <-> "%Y.%m.%d %H:%M:%S" in local time. `out` holds 20 bytes.
void FruTimeToText(time_t t, char out[20]);
time_t FruTextToTime(const char* text);
// 1996-01-01 00:00:00 local standard time plus `minutes`.
time_t FruMinutesToTime(uint32_t minutes);
