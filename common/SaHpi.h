// HPI (SAF HPI B.03 style) types of the Ambrel controller API.
//
// Plain C-layout records with the standard names and element names. Members
// whose type is an enumeration use a fixed-width integer typedef (the width it
// has on the wire) with named constants, so the natural C layout of every
// record follows from these widths. The wire format itself is produced field
// by field by the marshalling engine and never depends on this layout.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic types
// ---------------------------------------------------------------------------
typedef uint8_t SaHpiUint8T;
typedef uint16_t SaHpiUint16T;
typedef uint32_t SaHpiUint32T;
typedef uint64_t SaHpiUint64T;
typedef int8_t SaHpiInt8T;
typedef int16_t SaHpiInt16T;
typedef int32_t SaHpiInt32T;
typedef int64_t SaHpiInt64T;
// The assertions near the end of the header check that this is 8 bytes wide, since readings,
// ranges and limits are passed as eight-byte floating-point values.
typedef double SaHpiFloat64T;

// This is a one-byte integer and not a C++ bool, so a stored 2 keeps its value. It counts as true
// in a condition but does not compare equal to SAHPI_TRUE, so test a flag against zero instead of
// against 1.
typedef SaHpiUint8T SaHpiBoolT;
// The constants in this header are typed inline constexpr objects and not macros. Several source
// files can include the header and still share one definition, but the preprocessor cannot see the
// names, so #ifdef or #if on them does not work.
inline constexpr SaHpiBoolT SAHPI_TRUE = 1;
inline constexpr SaHpiBoolT SAHPI_FALSE = 0;

typedef SaHpiUint32T SaHpiManufacturerIdT;
// Zero stands for no manufacturer, so a zero-filled record carries no maker. The product's own id
// is AMB_MANUFACTURER_ID at the end of this header.
inline constexpr SaHpiManufacturerIdT SAHPI_MANUFACTURER_ID_UNSPECIFIED = 0;

typedef SaHpiUint32T SaHpiVersionT;
// The version is packed one part to a byte: 0x02 for the letter B as the second letter, 0x03 for
// the major part and 0x02 for the minor part. Later versions therefore compare greater as plain
// integers.
inline constexpr SaHpiVersionT SAHPI_INTERFACE_VERSION = 0x020302;  // B.03.02

// The type is signed because the failure codes are negative and success is zero. Test for failure
// by comparing with SA_OK.
typedef SaHpiInt32T SaErrorT;

typedef SaHpiUint32T SaHpiDomainIdT;
typedef SaHpiUint32T SaHpiSessionIdT;
// The id types in this group are aliases of the same 32-bit integer, so the compiler accepts a
// session id where a resource id is expected. Argument order has to be checked by eye in calls
// that take several ids.
typedef SaHpiUint32T SaHpiResourceIdT;
typedef SaHpiUint32T SaHpiEntryIdT;
typedef SaHpiUint32T SaHpiHsCapabilitiesT;
typedef SaHpiUint32T SaHpiInstrumentIdT;

// The unspecified domain is all ones while the default domain below is 0. A zero-filled domain id
// therefore names the default domain and does not mean that none was given.
inline constexpr SaHpiDomainIdT SAHPI_UNSPECIFIED_DOMAIN_ID = 0xFFFFFFFFu;
inline constexpr SaHpiDomainIdT SAHPI_DEFAULT_DOMAIN_ID = 0x00000000u;
// Resource id 0 is an ordinary value, so a field that means no resource must be set to this
// constant explicitly. Clearing the record with zeros is not enough.
inline constexpr SaHpiResourceIdT SAHPI_UNSPECIFIED_RESOURCE_ID = 0xFFFFFFFFu;
// Table walks start by asking for this id and continue with the next id handed back until it
// equals SAHPI_LAST_ENTRY. Neither value can therefore serve as the id of a stored entry that a
// caller must tell apart from these markers.
inline constexpr SaHpiEntryIdT SAHPI_FIRST_ENTRY = 0x00000000u;
inline constexpr SaHpiEntryIdT SAHPI_LAST_ENTRY = 0xFFFFFFFFu;
// This has the same value as SAHPI_FIRST_ENTRY, so code that receives 0 cannot tell a request for
// the first entry from an id that was left unset. The call it arrives in has to decide.
inline constexpr SaHpiEntryIdT SAHPI_ENTRY_UNSPECIFIED = SAHPI_FIRST_ENTRY;

// HPI times are signed counts of nanoseconds. The same type holds absolute times and times
// relative to an arbitrary start, and the two are told apart by comparing with
// SAHPI_TIME_MAX_RELATIVE.
typedef SaHpiInt64T SaHpiTimeT;
// Being the smallest 64-bit value, this sorts before every other time, and negating it or
// subtracting a positive span from it overflows. Compare with it before doing arithmetic on a
// time.
inline constexpr SaHpiTimeT SAHPI_TIME_UNSPECIFIED = INT64_MIN;  // 0x8000000000000000
// Values up to this bound are read as relative times and larger ones as absolute. The bound is
// 864691128455135232 ns, about 27.4 years, so an absolute time in 1970 plus less than that would
// be taken for a relative one.
inline constexpr SaHpiTimeT SAHPI_TIME_MAX_RELATIVE = 0x0C00000000000000LL;

typedef SaHpiInt64T SaHpiTimeoutT;
inline constexpr SaHpiTimeoutT SAHPI_TIMEOUT_IMMEDIATE = 0;
// Waiting without limit is a negative marker, so it has to be handled before a timeout is
// converted to another unit. Dividing -1 ns by 1000000 to get milliseconds gives 0, which would
// turn an endless wait into SAHPI_TIMEOUT_IMMEDIATE.
inline constexpr SaHpiTimeoutT SAHPI_TIMEOUT_BLOCK = -1;

// As an array type this cannot be assigned or returned by value, and as a function parameter it
// becomes a pointer, so sizeof on such a parameter gives the pointer size and not 16. Inside a
// struct it is copied along with the struct.
typedef SaHpiUint8T SaHpiGuidT[16];

// ---------------------------------------------------------------------------
// Error codes
// ---------------------------------------------------------------------------
inline constexpr SaErrorT SA_OK = 0;
// The codes below are this base minus a running number, for example -1003 is -1000 - 3. They are
// written as literals, so changing the base does not move them.
inline constexpr SaErrorT SA_HPI_ERR_BASE = -1000;
// From here to SA_ERR_HPI_UNSUPPORTED_PARAMS the codes run from -1001 to -1023 without a gap. A
// name table can therefore be indexed with -1000 - code, where -1009 gives 9. The product's own
// -1050 lies outside that run and needs separate handling.
inline constexpr SaErrorT SA_ERR_HPI_ERROR = -1001;
inline constexpr SaErrorT SA_ERR_HPI_UNSUPPORTED_API = -1002;
inline constexpr SaErrorT SA_ERR_HPI_BUSY = -1003;
inline constexpr SaErrorT SA_ERR_HPI_INTERNAL_ERROR = -1004;
inline constexpr SaErrorT SA_ERR_HPI_INVALID_CMD = -1005;
inline constexpr SaErrorT SA_ERR_HPI_TIMEOUT = -1006;
inline constexpr SaErrorT SA_ERR_HPI_OUT_OF_SPACE = -1007;
inline constexpr SaErrorT SA_ERR_HPI_OUT_OF_MEMORY = -1008;
inline constexpr SaErrorT SA_ERR_HPI_INVALID_PARAMS = -1009;
inline constexpr SaErrorT SA_ERR_HPI_INVALID_DATA = -1010;
inline constexpr SaErrorT SA_ERR_HPI_NOT_PRESENT = -1011;
inline constexpr SaErrorT SA_ERR_HPI_NO_RESPONSE = -1012;
inline constexpr SaErrorT SA_ERR_HPI_DUPLICATE = -1013;
inline constexpr SaErrorT SA_ERR_HPI_INVALID_SESSION = -1014;
inline constexpr SaErrorT SA_ERR_HPI_INVALID_DOMAIN = -1015;
inline constexpr SaErrorT SA_ERR_HPI_INVALID_RESOURCE = -1016;
inline constexpr SaErrorT SA_ERR_HPI_INVALID_REQUEST = -1017;
// This is distinct from SA_ERR_HPI_NOT_PRESENT (-1011): here it is the hardware entity that is
// missing, there the requested item. A caller that treats both as missing has to test for both
// codes.
inline constexpr SaErrorT SA_ERR_HPI_ENTITY_NOT_PRESENT = -1018;
inline constexpr SaErrorT SA_ERR_HPI_READ_ONLY = -1019;
inline constexpr SaErrorT SA_ERR_HPI_CAPABILITY = -1020;
inline constexpr SaErrorT SA_ERR_HPI_UNKNOWN = -1021;
inline constexpr SaErrorT SA_ERR_HPI_INVALID_STATE = -1022;
inline constexpr SaErrorT SA_ERR_HPI_UNSUPPORTED_PARAMS = -1023;
// The product's own code: the caller's session lacks a privilege.
inline constexpr SaErrorT SA_ERR_HPI_INSUFFICIENT_PRIVILEGES = -1050;
// This is a second name for the same number as the constant above it. A switch may list just one
// of the two, because duplicate case values do not compile.
inline constexpr SaErrorT AMB_ERR_HPI_INSUFFICIENT_PRIVILEGES = -1050;

// ---------------------------------------------------------------------------
// Text buffers and names
// ---------------------------------------------------------------------------
typedef SaHpiUint32T SaHpiTextTypeT;
// UNICODE text uses two bytes per character, so a 255-byte buffer holds at most 127 whole
// characters and its DataLength is even. It is also the zero value, so a cleared text buffer
// claims this type unless DataType is set.
inline constexpr SaHpiTextTypeT SAHPI_TL_TYPE_UNICODE = 0;
inline constexpr SaHpiTextTypeT SAHPI_TL_TYPE_BCDPLUS = 1;
inline constexpr SaHpiTextTypeT SAHPI_TL_TYPE_ASCII6 = 2;
inline constexpr SaHpiTextTypeT SAHPI_TL_TYPE_TEXT = 3;
// Binary data may contain zero bytes, so its end comes from DataLength and not from searching for
// a terminator.
inline constexpr SaHpiTextTypeT SAHPI_TL_TYPE_BINARY = 4;

typedef SaHpiUint32T SaHpiLanguageT;
// The language codes run from 0 to 136 without a gap, so a name table for them has 137 entries and
// can be indexed directly once the value has been range-checked.
inline constexpr SaHpiLanguageT SAHPI_LANG_UNDEF = 0;
// The numbering follows the two-letter ISO 639 codes and not the English names: aa is 1, ab is 2,
// af is 3. Look up the two-letter code when searching for a language, as the list is not in
// alphabetical order of the constants.
inline constexpr SaHpiLanguageT SAHPI_LANG_AFAR = 1;
inline constexpr SaHpiLanguageT SAHPI_LANG_ABKHAZIAN = 2;
inline constexpr SaHpiLanguageT SAHPI_LANG_AFRIKAANS = 3;
inline constexpr SaHpiLanguageT SAHPI_LANG_AMHARIC = 4;
inline constexpr SaHpiLanguageT SAHPI_LANG_ARABIC = 5;
inline constexpr SaHpiLanguageT SAHPI_LANG_ASSAMESE = 6;
inline constexpr SaHpiLanguageT SAHPI_LANG_AYMARA = 7;
inline constexpr SaHpiLanguageT SAHPI_LANG_AZERBAIJANI = 8;
inline constexpr SaHpiLanguageT SAHPI_LANG_BASHKIR = 9;
inline constexpr SaHpiLanguageT SAHPI_LANG_BYELORUSSIAN = 10;
inline constexpr SaHpiLanguageT SAHPI_LANG_BULGARIAN = 11;
inline constexpr SaHpiLanguageT SAHPI_LANG_BIHARI = 12;
inline constexpr SaHpiLanguageT SAHPI_LANG_BISLAMA = 13;
inline constexpr SaHpiLanguageT SAHPI_LANG_BENGALI = 14;
// Tibetan comes right after Bengali because their two-letter codes are bo and bn.
inline constexpr SaHpiLanguageT SAHPI_LANG_TIBETAN = 15;
inline constexpr SaHpiLanguageT SAHPI_LANG_BRETON = 16;
inline constexpr SaHpiLanguageT SAHPI_LANG_CATALAN = 17;
inline constexpr SaHpiLanguageT SAHPI_LANG_CORSICAN = 18;
// Czech and Welsh follow Corsican because the codes run co, cs, cy.
inline constexpr SaHpiLanguageT SAHPI_LANG_CZECH = 19;
inline constexpr SaHpiLanguageT SAHPI_LANG_WELSH = 20;
inline constexpr SaHpiLanguageT SAHPI_LANG_DANISH = 21;
inline constexpr SaHpiLanguageT SAHPI_LANG_GERMAN = 22;
inline constexpr SaHpiLanguageT SAHPI_LANG_BHUTANI = 23;
inline constexpr SaHpiLanguageT SAHPI_LANG_GREEK = 24;
inline constexpr SaHpiLanguageT SAHPI_LANG_ENGLISH = 25;
inline constexpr SaHpiLanguageT SAHPI_LANG_ESPERANTO = 26;
inline constexpr SaHpiLanguageT SAHPI_LANG_SPANISH = 27;
inline constexpr SaHpiLanguageT SAHPI_LANG_ESTONIAN = 28;
inline constexpr SaHpiLanguageT SAHPI_LANG_BASQUE = 29;
inline constexpr SaHpiLanguageT SAHPI_LANG_PERSIAN = 30;
inline constexpr SaHpiLanguageT SAHPI_LANG_FINNISH = 31;
inline constexpr SaHpiLanguageT SAHPI_LANG_FIJI = 32;
inline constexpr SaHpiLanguageT SAHPI_LANG_FAEROESE = 33;
inline constexpr SaHpiLanguageT SAHPI_LANG_FRENCH = 34;
inline constexpr SaHpiLanguageT SAHPI_LANG_FRISIAN = 35;
inline constexpr SaHpiLanguageT SAHPI_LANG_IRISH = 36;
inline constexpr SaHpiLanguageT SAHPI_LANG_SCOTSGAELIC = 37;
inline constexpr SaHpiLanguageT SAHPI_LANG_GALICIAN = 38;
inline constexpr SaHpiLanguageT SAHPI_LANG_GUARANI = 39;
inline constexpr SaHpiLanguageT SAHPI_LANG_GUJARATI = 40;
inline constexpr SaHpiLanguageT SAHPI_LANG_HAUSA = 41;
inline constexpr SaHpiLanguageT SAHPI_LANG_HINDI = 42;
// Croatian sits between Hindi and Hungarian because its code is hr, between hi and hu.
inline constexpr SaHpiLanguageT SAHPI_LANG_CROATIAN = 43;
inline constexpr SaHpiLanguageT SAHPI_LANG_HUNGARIAN = 44;
inline constexpr SaHpiLanguageT SAHPI_LANG_ARMENIAN = 45;
inline constexpr SaHpiLanguageT SAHPI_LANG_INTERLINGUA = 46;
inline constexpr SaHpiLanguageT SAHPI_LANG_INTERLINGUE = 47;
inline constexpr SaHpiLanguageT SAHPI_LANG_INUPIAK = 48;
inline constexpr SaHpiLanguageT SAHPI_LANG_INDONESIAN = 49;
inline constexpr SaHpiLanguageT SAHPI_LANG_ICELANDIC = 50;
inline constexpr SaHpiLanguageT SAHPI_LANG_ITALIAN = 51;
// Hebrew is placed by its older code iw, after it and before ja. In the same way Indonesian (in)
// stands at 49 and Yiddish (ji) at 54, so a mapping from the current codes he, id and yi needs
// these three handled on their own.
inline constexpr SaHpiLanguageT SAHPI_LANG_HEBREW = 52;
inline constexpr SaHpiLanguageT SAHPI_LANG_JAPANESE = 53;
inline constexpr SaHpiLanguageT SAHPI_LANG_YIDDISH = 54;
inline constexpr SaHpiLanguageT SAHPI_LANG_JAVANESE = 55;
inline constexpr SaHpiLanguageT SAHPI_LANG_GEORGIAN = 56;
inline constexpr SaHpiLanguageT SAHPI_LANG_KAZAKH = 57;
inline constexpr SaHpiLanguageT SAHPI_LANG_GREENLANDIC = 58;
inline constexpr SaHpiLanguageT SAHPI_LANG_CAMBODIAN = 59;
inline constexpr SaHpiLanguageT SAHPI_LANG_KANNADA = 60;
inline constexpr SaHpiLanguageT SAHPI_LANG_KOREAN = 61;
inline constexpr SaHpiLanguageT SAHPI_LANG_KASHMIRI = 62;
inline constexpr SaHpiLanguageT SAHPI_LANG_KURDISH = 63;
inline constexpr SaHpiLanguageT SAHPI_LANG_KIRGHIZ = 64;
inline constexpr SaHpiLanguageT SAHPI_LANG_LATIN = 65;
inline constexpr SaHpiLanguageT SAHPI_LANG_LINGALA = 66;
inline constexpr SaHpiLanguageT SAHPI_LANG_LAOTHIAN = 67;
inline constexpr SaHpiLanguageT SAHPI_LANG_LITHUANIAN = 68;
inline constexpr SaHpiLanguageT SAHPI_LANG_LATVIANLETTISH = 69;
inline constexpr SaHpiLanguageT SAHPI_LANG_MALAGASY = 70;
inline constexpr SaHpiLanguageT SAHPI_LANG_MAORI = 71;
inline constexpr SaHpiLanguageT SAHPI_LANG_MACEDONIAN = 72;
inline constexpr SaHpiLanguageT SAHPI_LANG_MALAYALAM = 73;
inline constexpr SaHpiLanguageT SAHPI_LANG_MONGOLIAN = 74;
inline constexpr SaHpiLanguageT SAHPI_LANG_MOLDAVIAN = 75;
inline constexpr SaHpiLanguageT SAHPI_LANG_MARATHI = 76;
inline constexpr SaHpiLanguageT SAHPI_LANG_MALAY = 77;
inline constexpr SaHpiLanguageT SAHPI_LANG_MALTESE = 78;
inline constexpr SaHpiLanguageT SAHPI_LANG_BURMESE = 79;
inline constexpr SaHpiLanguageT SAHPI_LANG_NAURU = 80;
inline constexpr SaHpiLanguageT SAHPI_LANG_NEPALI = 81;
inline constexpr SaHpiLanguageT SAHPI_LANG_DUTCH = 82;
inline constexpr SaHpiLanguageT SAHPI_LANG_NORWEGIAN = 83;
inline constexpr SaHpiLanguageT SAHPI_LANG_OCCITAN = 84;
inline constexpr SaHpiLanguageT SAHPI_LANG_AFANOROMO = 85;
inline constexpr SaHpiLanguageT SAHPI_LANG_ORIYA = 86;
inline constexpr SaHpiLanguageT SAHPI_LANG_PUNJABI = 87;
inline constexpr SaHpiLanguageT SAHPI_LANG_POLISH = 88;
inline constexpr SaHpiLanguageT SAHPI_LANG_PASHTOPUSHTO = 89;
inline constexpr SaHpiLanguageT SAHPI_LANG_PORTUGUESE = 90;
inline constexpr SaHpiLanguageT SAHPI_LANG_QUECHUA = 91;
inline constexpr SaHpiLanguageT SAHPI_LANG_RHAETOROMANCE = 92;
inline constexpr SaHpiLanguageT SAHPI_LANG_KIRUNDI = 93;
inline constexpr SaHpiLanguageT SAHPI_LANG_ROMANIAN = 94;
inline constexpr SaHpiLanguageT SAHPI_LANG_RUSSIAN = 95;
inline constexpr SaHpiLanguageT SAHPI_LANG_KINYARWANDA = 96;
inline constexpr SaHpiLanguageT SAHPI_LANG_SANSKRIT = 97;
inline constexpr SaHpiLanguageT SAHPI_LANG_SINDHI = 98;
inline constexpr SaHpiLanguageT SAHPI_LANG_SANGRO = 99;
inline constexpr SaHpiLanguageT SAHPI_LANG_SERBOCROATIAN = 100;
inline constexpr SaHpiLanguageT SAHPI_LANG_SINGHALESE = 101;
inline constexpr SaHpiLanguageT SAHPI_LANG_SLOVAK = 102;
inline constexpr SaHpiLanguageT SAHPI_LANG_SLOVENIAN = 103;
inline constexpr SaHpiLanguageT SAHPI_LANG_SAMOAN = 104;
inline constexpr SaHpiLanguageT SAHPI_LANG_SHONA = 105;
inline constexpr SaHpiLanguageT SAHPI_LANG_SOMALI = 106;
inline constexpr SaHpiLanguageT SAHPI_LANG_ALBANIAN = 107;
inline constexpr SaHpiLanguageT SAHPI_LANG_SERBIAN = 108;
inline constexpr SaHpiLanguageT SAHPI_LANG_SISWATI = 109;
inline constexpr SaHpiLanguageT SAHPI_LANG_SESOTHO = 110;
inline constexpr SaHpiLanguageT SAHPI_LANG_SUDANESE = 111;
inline constexpr SaHpiLanguageT SAHPI_LANG_SWEDISH = 112;
inline constexpr SaHpiLanguageT SAHPI_LANG_SWAHILI = 113;
inline constexpr SaHpiLanguageT SAHPI_LANG_TAMIL = 114;
inline constexpr SaHpiLanguageT SAHPI_LANG_TELUGU = 115;
inline constexpr SaHpiLanguageT SAHPI_LANG_TAJIK = 116;
inline constexpr SaHpiLanguageT SAHPI_LANG_THAI = 117;
inline constexpr SaHpiLanguageT SAHPI_LANG_TIGRINYA = 118;
inline constexpr SaHpiLanguageT SAHPI_LANG_TURKMEN = 119;
inline constexpr SaHpiLanguageT SAHPI_LANG_TAGALOG = 120;
inline constexpr SaHpiLanguageT SAHPI_LANG_SETSWANA = 121;
inline constexpr SaHpiLanguageT SAHPI_LANG_TONGA = 122;
inline constexpr SaHpiLanguageT SAHPI_LANG_TURKISH = 123;
inline constexpr SaHpiLanguageT SAHPI_LANG_TSONGA = 124;
inline constexpr SaHpiLanguageT SAHPI_LANG_TATAR = 125;
inline constexpr SaHpiLanguageT SAHPI_LANG_TWI = 126;
inline constexpr SaHpiLanguageT SAHPI_LANG_UKRAINIAN = 127;
inline constexpr SaHpiLanguageT SAHPI_LANG_URDU = 128;
inline constexpr SaHpiLanguageT SAHPI_LANG_UZBEK = 129;
inline constexpr SaHpiLanguageT SAHPI_LANG_VIETNAMESE = 130;
inline constexpr SaHpiLanguageT SAHPI_LANG_VOLAPUK = 131;
inline constexpr SaHpiLanguageT SAHPI_LANG_WOLOF = 132;
inline constexpr SaHpiLanguageT SAHPI_LANG_XHOSA = 133;
inline constexpr SaHpiLanguageT SAHPI_LANG_YORUBA = 134;
inline constexpr SaHpiLanguageT SAHPI_LANG_CHINESE = 135;
// This is the highest language code. A range check or name table that ends here has to grow if a
// language is added.
inline constexpr SaHpiLanguageT SAHPI_LANG_ZULU = 136;

// The limit is the largest number the one-byte DataLength can hold, so a length read from a buffer
// cannot point past Data. Raising the limit would also need a wider length member.
inline constexpr SaHpiUint32T SAHPI_MAX_TEXT_BUFFER_LENGTH = 255;

// A counted string with its encoding and language. It is used throughout for tags, names and event
// text, and it is 264 bytes long with no padding, so a record with several of them grows quickly.
typedef struct {
    SaHpiTextTypeT DataType;
    SaHpiLanguageT Language;
    // This counts bytes and not characters, and 0 means empty text. Bytes of Data past this count
    // carry no meaning and should be left out of comparisons and printing.
    SaHpiUint8T DataLength;
    // No room is set aside for a terminating zero: a full 255-byte text fills the array. Copy
    // DataLength bytes into a larger buffer and add the terminator there before using C string
    // functions.
    SaHpiUint8T Data[SAHPI_MAX_TEXT_BUFFER_LENGTH];
} SaHpiTextBufferT;

typedef SaHpiUint8T SaHpiTxtLineNumT;
// Since 0 addresses the whole display, real lines are numbered from 1, and the one-byte type
// allows lines up to 255.
inline constexpr SaHpiTxtLineNumT SAHPI_TLN_ALL_LINES = 0;

// One more than a byte can count, which is why the Length of a name is a 16-bit member while a
// text buffer gets by with 8 bits.
inline constexpr SaHpiUint32T SA_HPI_MAX_NAME_LENGTH = 256;
typedef struct {
    // Unlike DataLength in a text buffer, this type can hold values beyond the array, up to 65535.
    // Check it against SA_HPI_MAX_NAME_LENGTH before reading Value.
    SaHpiUint16T Length;
    // The name is counted and not terminated, so a name of 256 bytes leaves no zero at the end.
    SaHpiUint8T Value[SA_HPI_MAX_NAME_LENGTH];
} SaHpiNameT;

// ---------------------------------------------------------------------------
// Entities
// ---------------------------------------------------------------------------
typedef SaHpiUint32T SaHpiEntityTypeT;
typedef SaHpiUint32T SaHpiEntityLocationT;

// Entity types fall into groups by number: codes taken from IPMI start at 0, and those defined by
// HPI itself start at 0x10000. A type below 0x10000 that is not the root value can be compared
// with an IPMI entity id directly.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_IPMI_GROUP = 0;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SAFHPI_GROUP = 0x10000;
// The root value is the highest 16-bit number, so it lies above the one-byte IPMI codes and just
// below the HPI group.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_ROOT_VALUE = 0xFFFF;

// Zero is a named type and not the end of a path. A path filled with zeros therefore has no root
// element and reads as sixteen unspecified entities, so a path has to be ended explicitly with
// SAHPI_ENT_ROOT.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_UNSPECIFIED = 0x00;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_OTHER = 0x01;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_UNKNOWN = 0x02;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PROCESSOR = 0x03;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_DISK_BAY = 0x04;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PERIPHERAL_BAY = 0x05;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SYS_MGMNT_MODULE = 0x06;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SYSTEM_BOARD = 0x07;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_MEMORY_MODULE = 0x08;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PROCESSOR_MODULE = 0x09;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_POWER_SUPPLY = 0x0A;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_ADD_IN_CARD = 0x0B;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_FRONT_PANEL_BOARD = 0x0C;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_BACK_PANEL_BOARD = 0x0D;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_POWER_SYSTEM_BOARD = 0x0E;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_DRIVE_BACKPLANE = 0x0F;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SYS_EXPANSION_BOARD = 0x10;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_OTHER_SYSTEM_BOARD = 0x11;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PROCESSOR_BOARD = 0x12;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_POWER_UNIT = 0x13;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_POWER_MODULE = 0x14;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_POWER_MGMNT = 0x15;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_CHASSIS_BACK_PANEL_BOARD = 0x16;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SYSTEM_CHASSIS = 0x17;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SUB_CHASSIS = 0x18;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_OTHER_CHASSIS_BOARD = 0x19;
// This is a different code from SAHPI_ENT_DISK_BAY (0x04), just as PERIPHERAL_BAY_2 below differs
// from PERIPHERAL_BAY (0x05). Code that looks for bays has to accept both numbers of a pair.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_DISK_DRIVE_BAY = 0x1A;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PERIPHERAL_BAY_2 = 0x1B;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_DEVICE_BAY = 0x1C;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_COOLING_DEVICE = 0x1D;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_COOLING_UNIT = 0x1E;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_INTERCONNECT = 0x1F;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_MEMORY_DEVICE = 0x20;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SYS_MGMNT_SOFTWARE = 0x21;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_BIOS = 0x22;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_OPERATING_SYSTEM = 0x23;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SYSTEM_BUS = 0x24;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_GROUP = 0x25;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_REMOTE = 0x26;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_EXTERNAL_ENVIRONMENT = 0x27;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_BATTERY = 0x28;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_RESERVED_1 = 0x29;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_RESERVED_2 = 0x2A;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_RESERVED_3 = 0x2B;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_RESERVED_4 = 0x2C;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_RESERVED_5 = 0x2D;
// The IPMI 2.0 names of the five reserved codes.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PROCESSING_BLADE = SAHPI_ENT_RESERVED_1;
// The five aliases share their numbers with the RESERVED names, so a switch or a lookup by value
// can carry one name per number. For example 0x2A prints as either RESERVED_2 or
// CONNECTIVITY_SWITCH, but not both.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_CONNECTIVITY_SWITCH = SAHPI_ENT_RESERVED_2;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PROCESSOR_MEMORY_MODULE = SAHPI_ENT_RESERVED_3;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_IO_MODULE = SAHPI_ENT_RESERVED_4;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PROCESSOR_IO_MODULE = SAHPI_ENT_RESERVED_5;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_MC_FIRMWARE = 0x2E;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_IPMI_CHANNEL = 0x2F;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PCI_BUS = 0x30;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PCI_EXPRESS_BUS = 0x31;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SCSI_BUS = 0x32;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SATA_BUS = 0x33;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PROC_FSB = 0x34;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_CLOCK = 0x35;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SYSTEM_FIRMWARE = 0x36;
// This and the next two codes are the starts of ranges and not single types. In IPMI,
// chassis-specific ids run from 0x90 to 0xAF, board-set ids from 0xB0 to 0xCF and
// system-integrator ids from 0xD0 to 0xFF.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_CHASSIS_SPECIFIC = 0x90;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_BOARD_SET_SPECIFIC = 0xB0;
// The product's power types in AmbHpi.h lie in the range that starts here: kEntOutletModule is
// 215, or 0xD0 + 7, and kEntRcm is 223, or 0xD0 + 15.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_OEM_SYSINT_SPECIFIC = 0xD0;
// Same code under the spelling the product's own entity types are named by.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_OEM_SYSENT_SPECIFIC = 0xD0;
// The root marks the end of an entity path. Elements after it carry no meaning, so comparing,
// copying or printing a path should stop here.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_ROOT = SAHPI_ENT_ROOT_VALUE;
// The rack is the first code of the HPI group and so equals SAHPI_ENT_SAFHPI_GROUP. A test for the
// group must compare with >= 0x10000, as an equality test would find just racks.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_RACK = SAHPI_ENT_SAFHPI_GROUP;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SUBRACK = 0x10001;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_COMPACTPCI_CHASSIS = 0x10002;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_ADVANCEDTCA_CHASSIS = 0x10003;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_RACK_MOUNTED_SERVER = 0x10004;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SYSTEM_BLADE = 0x10005;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SWITCH = 0x10006;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SWITCH_BLADE = 0x10007;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SBC_BLADE = 0x10008;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_IO_BLADE = 0x10009;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_DISK_BLADE = 0x1000A;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_DISK_DRIVE = 0x1000B;
// The fan entity is a different thing from the sensor type SAHPI_FAN (4) and from the IPMI entity
// SAHPI_ENT_COOLING_DEVICE (0x1D). Entity and sensor types are the same integer type, so a mix-up
// compiles without complaint.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_FAN = 0x1000C;
// The standard code for a power distribution unit differs from the product's own kEntPdu (217). A
// search for one does not find entities that are recorded under the other.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_POWER_DISTRIBUTION_UNIT = 0x1000D;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SPEC_PROC_BLADE = 0x1000E;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_IO_SUBBOARD = 0x1000F;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SBC_SUBBOARD = 0x10010;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_ALARM_MANAGER = 0x10011;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SHELF_MANAGER = 0x10012;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_DISPLAY_PANEL = 0x10013;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SUBBOARD_CARRIER_BLADE = 0x10014;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PHYSICAL_SLOT = 0x10015;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_PICMG_FRONT_BLADE = 0x10016;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SYSTEM_INVENTORY_DEVICE = 0x10017;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_FILTRATION_UNIT = 0x10018;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_AMC = 0x10019;
// The numbers jump from 0x10019 to 0x10030 here, so this group cannot be turned into a name by
// indexing a dense table from 0x10000.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_BMC = 0x10030;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_IPMC = 0x10031;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_MMC = 0x10032;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_SHMC = 0x10033;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_CPLD = 0x10034;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_EPLD = 0x10035;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_FPGA = 0x10036;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_DASD = 0x10037;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_NIC = 0x10038;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_DSP = 0x10039;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_UCODE = 0x1003A;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_NPU = 0x1003B;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_OEM = 0x1003C;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_INTERFACE = 0x1003D;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_MICROTCA_CHASSIS = 0x1003E;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_CARRIER = 0x1003F;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_CARRIER_MANAGER = 0x10040;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_CONFIG_DATA = 0x10041;
inline constexpr SaHpiEntityTypeT SAHPI_ENT_INDICATOR = 0x10042;
// An upper bound and not a full validity test: 0x37 and 0x1001A pass a check against it although
// no constant here has those numbers. Move it when a type with a higher number is added.
inline constexpr SaHpiEntityTypeT SAHPI_ENT_MAX_VALID = SAHPI_ENT_INDICATOR;

// One step of a path: what kind of thing it is and which one of that kind within its parent. Both
// parts have to match for two elements to be equal.
typedef struct {
    SaHpiEntityTypeT EntityType;
    SaHpiEntityLocationT EntityLocation;
} SaHpiEntityT;

// The limit includes the closing root element, so a path that is ended in this way has room for 15
// real entities.
inline constexpr int SAHPI_MAX_ENTITY_PATH = 16;

// Elements run from the innermost entity outwards: the first is the thing itself, the next is what
// contains it, and the root closes the list. Loops over it need the array bound as well as the
// root test, because a path that fills the array may have no root. The array takes 16 * 8 = 128
// bytes.
typedef struct {
    SaHpiEntityT Entry[SAHPI_MAX_ENTITY_PATH];
} SaHpiEntityPathT;

// ---------------------------------------------------------------------------
// Events, sensors: categories and states
// ---------------------------------------------------------------------------
typedef SaHpiUint8T SaHpiEventCategoryT;
// The category decides how the bits of an event state are to be read, as the state values below
// are reused from one category to the next. A state without its category cannot be named.
inline constexpr SaHpiEventCategoryT SAHPI_EC_UNSPECIFIED = 0x00;
inline constexpr SaHpiEventCategoryT SAHPI_EC_THRESHOLD = 0x01;
inline constexpr SaHpiEventCategoryT SAHPI_EC_USAGE = 0x02;
inline constexpr SaHpiEventCategoryT SAHPI_EC_STATE = 0x03;
inline constexpr SaHpiEventCategoryT SAHPI_EC_PRED_FAIL = 0x04;
inline constexpr SaHpiEventCategoryT SAHPI_EC_LIMIT = 0x05;
inline constexpr SaHpiEventCategoryT SAHPI_EC_PERFORMANCE = 0x06;
inline constexpr SaHpiEventCategoryT SAHPI_EC_SEVERITY = 0x07;
inline constexpr SaHpiEventCategoryT SAHPI_EC_PRESENCE = 0x08;
inline constexpr SaHpiEventCategoryT SAHPI_EC_ENABLE = 0x09;
inline constexpr SaHpiEventCategoryT SAHPI_EC_AVAILABILITY = 0x0A;
inline constexpr SaHpiEventCategoryT SAHPI_EC_REDUNDANCY = 0x0B;
// This and GENERIC stand apart from the run 0x00 to 0x0B, so a table indexed by category needs
// them treated separately. Both are read with the numbered STATE_nn names further down.
inline constexpr SaHpiEventCategoryT SAHPI_EC_SENSOR_SPECIFIC = 0x7E;
inline constexpr SaHpiEventCategoryT SAHPI_EC_GENERIC = 0x7F;

typedef SaHpiUint16T SaHpiEventStateT;
// States are bit masks, so a sensor can report several at once. No bit set means that no state is
// known or active, which is different from a state such as DEASSERTED that has a bit of its own.
inline constexpr SaHpiEventStateT SAHPI_ES_UNSPECIFIED = 0x0000;
// threshold
inline constexpr SaHpiEventStateT SAHPI_ES_LOWER_MINOR = 0x0001;
// The threshold states use one bit per limit, lower limits first. The lower three together make
// 0x0007 and the upper three 0x0038. The bits match the SAHPI_STM_* threshold masks one for one.
inline constexpr SaHpiEventStateT SAHPI_ES_LOWER_MAJOR = 0x0002;
inline constexpr SaHpiEventStateT SAHPI_ES_LOWER_CRIT = 0x0004;
inline constexpr SaHpiEventStateT SAHPI_ES_UPPER_MINOR = 0x0008;
inline constexpr SaHpiEventStateT SAHPI_ES_UPPER_MAJOR = 0x0010;
inline constexpr SaHpiEventStateT SAHPI_ES_UPPER_CRIT = 0x0020;
// usage
inline constexpr SaHpiEventStateT SAHPI_ES_IDLE = 0x0001;
// The value 0x0002 is also STATE_ASSERTED, PRESENT, ENABLED and more. Which one is meant follows
// from the sensor's event category alone.
inline constexpr SaHpiEventStateT SAHPI_ES_ACTIVE = 0x0002;
inline constexpr SaHpiEventStateT SAHPI_ES_BUSY = 0x0004;
// state
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_DEASSERTED = 0x0001;
// The two-way categories give both outcomes a bit, so the quiet condition is 0x0001 and not 0.
// Testing a state for non-zero would report a deasserted sensor as asserted; test for the bit
// 0x0002 instead.
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_ASSERTED = 0x0002;
// predictive failure
inline constexpr SaHpiEventStateT SAHPI_ES_PRED_FAILURE_DEASSERT = 0x0001;
inline constexpr SaHpiEventStateT SAHPI_ES_PRED_FAILURE_ASSERT = 0x0002;
// limit
inline constexpr SaHpiEventStateT SAHPI_ES_LIMIT_NOT_EXCEEDED = 0x0001;
inline constexpr SaHpiEventStateT SAHPI_ES_LIMIT_EXCEEDED = 0x0002;
// performance
inline constexpr SaHpiEventStateT SAHPI_ES_PERFORMANCE_MET = 0x0001;
inline constexpr SaHpiEventStateT SAHPI_ES_PERFORMANCE_LAGS = 0x0002;
// severity
inline constexpr SaHpiEventStateT SAHPI_ES_OK = 0x0001;
// In the severity category the bits tell where the sensor came from as well as where it is:
// MINOR_FROM_OK and MINOR_FROM_MORE both mean minor now, reached from the better or the worse
// side. A test for a level therefore needs a mask, for example 0x0002 | 0x0010 = 0x0012 for minor.
inline constexpr SaHpiEventStateT SAHPI_ES_MINOR_FROM_OK = 0x0002;
inline constexpr SaHpiEventStateT SAHPI_ES_MAJOR_FROM_LESS = 0x0004;
inline constexpr SaHpiEventStateT SAHPI_ES_CRITICAL_FROM_LESS = 0x0008;
inline constexpr SaHpiEventStateT SAHPI_ES_MINOR_FROM_MORE = 0x0010;
inline constexpr SaHpiEventStateT SAHPI_ES_MAJOR_FROM_CRITICAL = 0x0020;
inline constexpr SaHpiEventStateT SAHPI_ES_CRITICAL = 0x0040;
inline constexpr SaHpiEventStateT SAHPI_ES_MONITOR = 0x0080;
inline constexpr SaHpiEventStateT SAHPI_ES_INFORMATIONAL = 0x0100;
// presence
inline constexpr SaHpiEventStateT SAHPI_ES_ABSENT = 0x0001;
// The numbers are the same as those of DISABLED and ENABLED below, so a wrong category still gives
// a plausible name.
inline constexpr SaHpiEventStateT SAHPI_ES_PRESENT = 0x0002;
// enable
inline constexpr SaHpiEventStateT SAHPI_ES_DISABLED = 0x0001;
inline constexpr SaHpiEventStateT SAHPI_ES_ENABLED = 0x0002;
// availability
inline constexpr SaHpiEventStateT SAHPI_ES_RUNNING = 0x0001;
inline constexpr SaHpiEventStateT SAHPI_ES_TEST = 0x0002;
// Availability states are individual bits in no order of gravity, so comparing them with < or >
// has no meaning. Test for the bits of interest.
inline constexpr SaHpiEventStateT SAHPI_ES_POWER_OFF = 0x0004;
inline constexpr SaHpiEventStateT SAHPI_ES_ON_LINE = 0x0008;
inline constexpr SaHpiEventStateT SAHPI_ES_OFF_LINE = 0x0010;
inline constexpr SaHpiEventStateT SAHPI_ES_OFF_DUTY = 0x0020;
inline constexpr SaHpiEventStateT SAHPI_ES_DEGRADED = 0x0040;
inline constexpr SaHpiEventStateT SAHPI_ES_POWER_SAVE = 0x0080;
inline constexpr SaHpiEventStateT SAHPI_ES_INSTALL_ERROR = 0x0100;
// redundancy
inline constexpr SaHpiEventStateT SAHPI_ES_FULLY_REDUNDANT = 0x0001;
inline constexpr SaHpiEventStateT SAHPI_ES_REDUNDANCY_LOST = 0x0002;
inline constexpr SaHpiEventStateT SAHPI_ES_REDUNDANCY_DEGRADED = 0x0004;
// The long redundancy names separate two questions, whether redundancy is lost and whether the
// remaining units still carry the load. This bit means the first happened and the load is still
// covered.
inline constexpr SaHpiEventStateT SAHPI_ES_REDUNDANCY_LOST_SUFFICIENT_RESOURCES = 0x0008;
inline constexpr SaHpiEventStateT SAHPI_ES_NON_REDUNDANT_SUFFICIENT_RESOURCES = 0x0010;
inline constexpr SaHpiEventStateT SAHPI_ES_NON_REDUNDANT_INSUFFICIENT_RESOURCES = 0x0020;
inline constexpr SaHpiEventStateT SAHPI_ES_REDUNDANCY_DEGRADED_FROM_FULL = 0x0040;
inline constexpr SaHpiEventStateT SAHPI_ES_REDUNDANCY_DEGRADED_FROM_NON = 0x0080;
// sensor-specific and generic
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_00 = 0x0001;
// In the numbered states, STATE_nn is 1 << nn: STATE_01 is 0x0002 and STATE_10 is 0x0400. A number
// can be turned into its bit by shifting, for 0 to 14.
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_01 = 0x0002;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_02 = 0x0004;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_03 = 0x0008;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_04 = 0x0010;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_05 = 0x0020;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_06 = 0x0040;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_07 = 0x0080;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_08 = 0x0100;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_09 = 0x0200;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_10 = 0x0400;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_11 = 0x0800;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_12 = 0x1000;
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_13 = 0x2000;
// This is the highest named state. Bit 15 (0x8000) has no name here, so the named bits together
// make 0x7FFF.
inline constexpr SaHpiEventStateT SAHPI_ES_STATE_14 = 0x4000;
// The mask covers the full 16 bits, including the unnamed bit 15. Used as an event mask it selects
// the states of whichever category the sensor has, without the caller knowing the category.
inline constexpr SaHpiEventStateT SAHPI_ALL_EVENT_STATES = 0xFFFF;

// ---------------------------------------------------------------------------
// Sensors
// ---------------------------------------------------------------------------
typedef SaHpiInstrumentIdT SaHpiSensorNumT;

typedef SaHpiUint32T SaHpiSensorTypeT;
// Sensor types say what is measured or watched, not how the result is encoded. The encoding comes
// from the event category and the reading type, so a temperature sensor may well report states and
// no number.
inline constexpr SaHpiSensorTypeT SAHPI_TEMPERATURE = 0x01;
inline constexpr SaHpiSensorTypeT SAHPI_VOLTAGE = 0x02;
inline constexpr SaHpiSensorTypeT SAHPI_CURRENT = 0x03;
inline constexpr SaHpiSensorTypeT SAHPI_FAN = 0x04;
inline constexpr SaHpiSensorTypeT SAHPI_PHYSICAL_SECURITY = 0x05;
inline constexpr SaHpiSensorTypeT SAHPI_PLATFORM_VIOLATION = 0x06;
inline constexpr SaHpiSensorTypeT SAHPI_PROCESSOR = 0x07;
// A sensor type that shares its subject with the entity SAHPI_ENT_POWER_SUPPLY but not its number,
// which is 0x0A there. The prefix ENT is the one visible difference between the two families.
inline constexpr SaHpiSensorTypeT SAHPI_POWER_SUPPLY = 0x08;
inline constexpr SaHpiSensorTypeT SAHPI_POWER_UNIT = 0x09;
inline constexpr SaHpiSensorTypeT SAHPI_COOLING_DEVICE = 0x0A;
inline constexpr SaHpiSensorTypeT SAHPI_OTHER_UNITS_BASED_SENSOR = 0x0B;
inline constexpr SaHpiSensorTypeT SAHPI_MEMORY = 0x0C;
inline constexpr SaHpiSensorTypeT SAHPI_DRIVE_SLOT = 0x0D;
inline constexpr SaHpiSensorTypeT SAHPI_POST_MEMORY_RESIZE = 0x0E;
inline constexpr SaHpiSensorTypeT SAHPI_SYSTEM_FW_PROGRESS = 0x0F;
inline constexpr SaHpiSensorTypeT SAHPI_EVENT_LOGGING_DISABLED = 0x10;
inline constexpr SaHpiSensorTypeT SAHPI_RESERVED1 = 0x11;
inline constexpr SaHpiSensorTypeT SAHPI_SYSTEM_EVENT = 0x12;
inline constexpr SaHpiSensorTypeT SAHPI_CRITICAL_INTERRUPT = 0x13;
inline constexpr SaHpiSensorTypeT SAHPI_BUTTON = 0x14;
inline constexpr SaHpiSensorTypeT SAHPI_MODULE_BOARD = 0x15;
inline constexpr SaHpiSensorTypeT SAHPI_MICROCONTROLLER_COPROCESSOR = 0x16;
inline constexpr SaHpiSensorTypeT SAHPI_ADDIN_CARD = 0x17;
inline constexpr SaHpiSensorTypeT SAHPI_CHASSIS = 0x18;
inline constexpr SaHpiSensorTypeT SAHPI_CHIP_SET = 0x19;
inline constexpr SaHpiSensorTypeT SAHPI_OTHER_FRU = 0x1A;
inline constexpr SaHpiSensorTypeT SAHPI_CABLE_INTERCONNECT = 0x1B;
inline constexpr SaHpiSensorTypeT SAHPI_TERMINATOR = 0x1C;
inline constexpr SaHpiSensorTypeT SAHPI_SYSTEM_BOOT_INITIATED = 0x1D;
inline constexpr SaHpiSensorTypeT SAHPI_BOOT_ERROR = 0x1E;
inline constexpr SaHpiSensorTypeT SAHPI_OS_BOOT = 0x1F;
inline constexpr SaHpiSensorTypeT SAHPI_OS_CRITICAL_STOP = 0x20;
inline constexpr SaHpiSensorTypeT SAHPI_SLOT_CONNECTOR = 0x21;
inline constexpr SaHpiSensorTypeT SAHPI_SYSTEM_ACPI_POWER_STATE = 0x22;
inline constexpr SaHpiSensorTypeT SAHPI_RESERVED2 = 0x23;
inline constexpr SaHpiSensorTypeT SAHPI_PLATFORM_ALERT = 0x24;
inline constexpr SaHpiSensorTypeT SAHPI_ENTITY_PRESENCE = 0x25;
inline constexpr SaHpiSensorTypeT SAHPI_MONITOR_ASIC_IC = 0x26;
inline constexpr SaHpiSensorTypeT SAHPI_LAN = 0x27;
inline constexpr SaHpiSensorTypeT SAHPI_MANAGEMENT_SUBSYSTEM_HEALTH = 0x28;
inline constexpr SaHpiSensorTypeT SAHPI_BATTERY = 0x29;
inline constexpr SaHpiSensorTypeT SAHPI_SESSION_AUDIT = 0x2A;
inline constexpr SaHpiSensorTypeT SAHPI_VERSION_CHANGE = 0x2B;
// The values from here on leave the dense run 0x01 to 0x2B, so a name lookup needs a search or a
// switch instead of a plain array.
inline constexpr SaHpiSensorTypeT SAHPI_OPERATIONAL = 0xA0;
inline constexpr SaHpiSensorTypeT SAHPI_OEM_SENSOR = 0xC0;
// As with entity types, numbers from 0x10000 upwards are HPI's own additions to the IPMI-based
// list. They do not fit in one or two bytes, so a sensor type must not be narrowed.
inline constexpr SaHpiSensorTypeT SAHPI_COMM_CHANNEL_LINK_STATE = 0x10001;
inline constexpr SaHpiSensorTypeT SAHPI_MANAGEMENT_BUS_STATE = 0x10002;
inline constexpr SaHpiSensorTypeT SAHPI_COMM_CHANNEL_BUS_STATE = 0x10003;
inline constexpr SaHpiSensorTypeT SAHPI_CONFIG_DATA = 0x10004;
inline constexpr SaHpiSensorTypeT SAHPI_POWER_BUDGET = 0x10005;

typedef SaHpiUint32T SaHpiSensorReadingTypeT;
// The reading type names the member of the reading union that is valid: 0 SensorInt64, 1
// SensorUint64, 2 SensorFloat64, 3 SensorBuffer. Reading another member would reinterpret the
// bytes.
inline constexpr SaHpiSensorReadingTypeT SAHPI_SENSOR_READING_TYPE_INT64 = 0;
inline constexpr SaHpiSensorReadingTypeT SAHPI_SENSOR_READING_TYPE_UINT64 = 1;
inline constexpr SaHpiSensorReadingTypeT SAHPI_SENSOR_READING_TYPE_FLOAT64 = 2;
inline constexpr SaHpiSensorReadingTypeT SAHPI_SENSOR_READING_TYPE_BUFFER = 3;

inline constexpr SaHpiUint32T SAHPI_SENSOR_BUFFER_LENGTH = 32;

// The union has no tag of its own; the Type next to it in SaHpiSensorReadingT says which member
// holds the value. The 32-byte buffer sets its size, while the eight-byte numbers set its
// alignment.
typedef union {
    SaHpiInt64T SensorInt64;
    SaHpiUint64T SensorUint64;
    SaHpiFloat64T SensorFloat64;
    // The buffer has no length beside it, so a buffer reading is handled as the full 32 bytes.
    SaHpiUint8T SensorBuffer[SAHPI_SENSOR_BUFFER_LENGTH];
} SaHpiSensorReadingUnionT;

typedef struct {
    // When this is zero, Type and Value carry no information, so check it first. This is how a
    // sensor that reports states but no number, or a threshold that is not implemented, is
    // expressed.
    SaHpiBoolT IsSupported;
    SaHpiSensorReadingTypeT Type;
    // The value starts at offset 8, after the flag, three bytes of padding and the type, so a
    // reading takes 40 bytes. The padding bytes are not set by assigning the members, which makes
    // memcmp unreliable for comparing readings.
    SaHpiSensorReadingUnionT Value;
} SaHpiSensorReadingT;

typedef SaHpiUint32T SaHpiSensorEventMaskActionT;
// Masks are changed by naming the bits to add or remove and not by sending a new mask. Removing
// 0x0001 from a mask of 0x0003 leaves 0x0002, so setting an exact mask takes one call to remove
// bits and another to add them.
inline constexpr SaHpiSensorEventMaskActionT SAHPI_SENS_ADD_EVENTS_TO_MASKS = 0;
inline constexpr SaHpiSensorEventMaskActionT SAHPI_SENS_REMOVE_EVENTS_FROM_MASKS = 1;

// The eight limits stand side by side as full readings, each with its own IsSupported flag. A
// write can therefore change a few of them by clearing the flag in the rest, and a read shows
// which ones exist.
typedef struct {
    // The members run from critical to minor, while the threshold mask and state bits run from
    // minor to critical. LowCritical is the first member but bit 0x04, so a member's position
    // cannot be used as its bit number.
    SaHpiSensorReadingT LowCritical;
    SaHpiSensorReadingT LowMajor;
    SaHpiSensorReadingT LowMinor;
    SaHpiSensorReadingT UpCritical;
    SaHpiSensorReadingT UpMajor;
    SaHpiSensorReadingT UpMinor;
    // Hysteresis is a distance and not a level: once a reading has crossed an upper threshold it
    // has to fall back by this much before the state clears. With a limit of 80 and a hysteresis
    // of 2 it clears near 78. The negative one below does the same for lower thresholds.
    SaHpiSensorReadingT PosThdHysteresis;
    SaHpiSensorReadingT NegThdHysteresis;
} SaHpiSensorThresholdsT;

// The bits say which members of SaHpiSensorRangeT are filled in. For example 0x18 is 0x10 | 0x08,
// so Min and Max are present and the other three should be ignored.
typedef SaHpiUint8T SaHpiSensorRangeFlagsT;
inline constexpr SaHpiSensorRangeFlagsT SAHPI_SRF_MIN = 0x10;
inline constexpr SaHpiSensorRangeFlagsT SAHPI_SRF_MAX = 0x08;
inline constexpr SaHpiSensorRangeFlagsT SAHPI_SRF_NORMAL_MIN = 0x04;
inline constexpr SaHpiSensorRangeFlagsT SAHPI_SRF_NORMAL_MAX = 0x02;
inline constexpr SaHpiSensorRangeFlagsT SAHPI_SRF_NOMINAL = 0x01;

// Max and Min bound what the sensor can report, NormalMax and NormalMin what is expected in
// ordinary operation, and Nominal is the typical value. A member is valid when its bit is set in
// Flags. The bits do not follow the member order, so use the names and not the position.
typedef struct {
    SaHpiSensorRangeFlagsT Flags;
    SaHpiSensorReadingT Max;
    SaHpiSensorReadingT Min;
    SaHpiSensorReadingT Nominal;
    SaHpiSensorReadingT NormalMax;
    SaHpiSensorReadingT NormalMin;
} SaHpiSensorRangeT;

typedef SaHpiUint32T SaHpiSensorUnitsT;
// The unit codes run from 0 to 90 without a gap, so they can index a table of 91 names. They also
// fit in one byte, which AmbCtrlMakeOutputType relies on when it packs two of them into a
// control's output type.
inline constexpr SaHpiSensorUnitsT SAHPI_SU_UNSPECIFIED = 0;
// Temperature units differ in zero point as well as scale, so converting a threshold needs the
// offset while converting a hysteresis needs the scale alone: 10 degrees C is 50 degrees F as a
// level but 18 degrees F as a difference.
inline constexpr SaHpiSensorUnitsT SAHPI_SU_DEGREES_C = 1;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_DEGREES_F = 2;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_DEGREES_K = 3;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_VOLTS = 4;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_AMPS = 5;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_WATTS = 6;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_JOULES = 7;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_COULOMBS = 8;
// Apparent power has a code apart from SAHPI_SU_WATTS. The two differ by the power factor, so
// readings in VA and W must not be added or compared as if they were the same unit.
inline constexpr SaHpiSensorUnitsT SAHPI_SU_VA = 9;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_NITS = 10;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_LUMEN = 11;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_LUX = 12;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CANDELA = 13;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_KPA = 14;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_PSI = 15;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_NEWTON = 16;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CFM = 17;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_RPM = 18;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_HZ = 19;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MICROSECOND = 20;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MILLISECOND = 21;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_SECOND = 22;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MINUTE = 23;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_HOUR = 24;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_DAY = 25;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_WEEK = 26;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MIL = 27;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_INCHES = 28;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_FEET = 29;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CU_IN = 30;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CU_FEET = 31;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MM = 32;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CM = 33;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_M = 34;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CU_CM = 35;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CU_M = 36;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_LITERS = 37;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_FLUID_OUNCE = 38;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_RADIANS = 39;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_STERADIANS = 40;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_REVOLUTIONS = 41;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CYCLES = 42;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_GRAVITIES = 43;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_OUNCE = 44;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_POUND = 45;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_FT_LB = 46;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_OZ_IN = 47;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_GAUSS = 48;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_GILBERTS = 49;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_HENRY = 50;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MILLIHENRY = 51;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_FARAD = 52;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MICROFARAD = 53;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_OHMS = 54;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_SIEMENS = 55;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MOLE = 56;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_BECQUEREL = 57;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_PPM = 58;
// This number is kept in the list although it names no unit, so that the codes after it stay
// dense. A table of names needs an entry for it.
inline constexpr SaHpiSensorUnitsT SAHPI_SU_RESERVED = 59;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_DECIBELS = 60;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_DBA = 61;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_DBC = 62;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_GRAY = 63;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_SIEVERT = 64;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_COLOR_TEMP_DEG_K = 65;
// From here on the codes count data and events and no longer physical quantities. A rate is made
// from them with a modifier, for example PACKETS over SECOND.
inline constexpr SaHpiSensorUnitsT SAHPI_SU_BIT = 66;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_KILOBIT = 67;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MEGABIT = 68;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_GIGABIT = 69;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_BYTE = 70;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_KILOBYTE = 71;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MEGABYTE = 72;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_GIGABYTE = 73;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_WORD = 74;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_DWORD = 75;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_QWORD = 76;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_LINE = 77;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_HIT = 78;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MISS = 79;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_RETRY = 80;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_RESET = 81;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_OVERRUN = 82;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_UNDERRUN = 83;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_COLLISION = 84;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_PACKETS = 85;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_MESSAGES = 86;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CHARACTERS = 87;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_ERRORS = 88;
inline constexpr SaHpiSensorUnitsT SAHPI_SU_CORRECTABLE_ERRORS = 89;
// The highest unit code, 90 or 0x5A. A code above 255 would no longer fit the unit fields of the
// packed control output type.
inline constexpr SaHpiSensorUnitsT SAHPI_SU_UNCORRECTABLE_ERRORS = 90;

typedef SaHpiUint32T SaHpiSensorModUnitUseT;
// With no modifier, the ModifierUnits member of the data format is to be ignored, whatever it
// holds.
inline constexpr SaHpiSensorModUnitUseT SAHPI_SMUU_NONE = 0;
// This divides the base unit by the modifier: M (34) over SECOND (22) reads as metres per second.
inline constexpr SaHpiSensorModUnitUseT SAHPI_SMUU_BASIC_OVER_MODIFIER = 1;
// This multiplies the two units: WATTS (6) times HOUR (24) reads as watt-hours. The three values
// fit in the two bits that AmbCtrlMakeOutputType gives them.
inline constexpr SaHpiSensorModUnitUseT SAHPI_SMUU_BASIC_TIMES_MODIFIER = 2;

// This describes how to interpret a sensor's readings: their type, unit and possible range. A
// reading on its own carries no unit, so printing one takes this record from the sensor's RDR as
// well.
typedef struct {
    // When this is zero the sensor delivers no readings, and the remaining members have no
    // meaning. Its states can still be reported.
    SaHpiBoolT IsSupported;
    SaHpiSensorReadingTypeT ReadingType;
    SaHpiSensorUnitsT BaseUnits;
    SaHpiSensorUnitsT ModifierUnits;
    SaHpiSensorModUnitUseT ModifierUse;
    // When this is set, the value is a percentage and should be printed as such instead of with
    // the plain unit.
    SaHpiBoolT Percentage;
    SaHpiSensorRangeT Range;
    SaHpiFloat64T AccuracyFactor;
} SaHpiSensorDataFormatT;

// One bit per threshold or hysteresis. Bits 0x01 to 0x20 equal the threshold event states, so the
// mask for a threshold can be compared with a state directly. The two hysteresis bits 0x40 and
// 0x80 have no matching threshold state.
typedef SaHpiUint8T SaHpiSensorThdMaskT;
inline constexpr SaHpiSensorThdMaskT SAHPI_STM_LOW_MINOR = 0x01;
inline constexpr SaHpiSensorThdMaskT SAHPI_STM_LOW_MAJOR = 0x02;
inline constexpr SaHpiSensorThdMaskT SAHPI_STM_LOW_CRIT = 0x04;
inline constexpr SaHpiSensorThdMaskT SAHPI_STM_UP_MINOR = 0x08;
inline constexpr SaHpiSensorThdMaskT SAHPI_STM_UP_MAJOR = 0x10;
inline constexpr SaHpiSensorThdMaskT SAHPI_STM_UP_CRIT = 0x20;
inline constexpr SaHpiSensorThdMaskT SAHPI_STM_UP_HYSTERESIS = 0x40;
inline constexpr SaHpiSensorThdMaskT SAHPI_STM_LOW_HYSTERESIS = 0x80;

typedef struct {
    // When this is zero the sensor offers no access to thresholds, and the two masks below should
    // not be consulted.
    SaHpiBoolT IsAccessible;
    // Reading and writing have separate masks because a sensor may show limits that it does not
    // let a client change. A mask of 0x3F covers the six limits without hysteresis, 0xFF adds both
    // hysteresis values.
    SaHpiSensorThdMaskT ReadThold;
    SaHpiSensorThdMaskT WriteThold;
    SaHpiBoolT Nonlinear;
} SaHpiSensorThdDefnT;

typedef SaHpiUint32T SaHpiSensorEventCtrlT;
// The values grow more restrictive: 0 lets a client change the event masks and the event enable, 1
// locks the masks, and 2 locks both. A zero-filled record therefore claims full control.
inline constexpr SaHpiSensorEventCtrlT SAHPI_SEC_PER_EVENT = 0;
inline constexpr SaHpiSensorEventCtrlT SAHPI_SEC_READ_ONLY_MASKS = 1;
inline constexpr SaHpiSensorEventCtrlT SAHPI_SEC_READ_ONLY = 2;

// The static description of a sensor, carried in an RDR. It tells a client what to expect and
// allow before it asks the sensor for a live reading.
typedef struct {
    // Numbers are unique for sensors within one resource, so a sensor is addressed by resource id
    // and number together. A control in the same resource can have the same number.
    SaHpiSensorNumT Num;
    SaHpiSensorTypeT Type;
    SaHpiEventCategoryT Category;
    SaHpiBoolT EnableCtrl;
    SaHpiSensorEventCtrlT EventCtrl;
    // The states the sensor can report, as a mask to be read with Category. Event masks should
    // stay within it.
    SaHpiEventStateT Events;
    SaHpiSensorDataFormatT DataFormat;
    // These settings apply to sensors with the threshold category. For other categories there is
    // no limit to read or write.
    SaHpiSensorThdDefnT ThresholdDefn;
    SaHpiUint32T Oem;
} SaHpiSensorRecT;

// ---------------------------------------------------------------------------
// Controls
// ---------------------------------------------------------------------------
typedef SaHpiInstrumentIdT SaHpiCtrlNumT;

// The type selects the member of both the state union and the record union. The first five values
// are dense from 0, while the OEM type is 0xC0, so an array indexed by type must not be reached
// with it.
typedef SaHpiUint32T SaHpiCtrlTypeT;
inline constexpr SaHpiCtrlTypeT SAHPI_CTRL_TYPE_DIGITAL = 0x00;
inline constexpr SaHpiCtrlTypeT SAHPI_CTRL_TYPE_DISCRETE = 0x01;
inline constexpr SaHpiCtrlTypeT SAHPI_CTRL_TYPE_ANALOG = 0x02;
inline constexpr SaHpiCtrlTypeT SAHPI_CTRL_TYPE_STREAM = 0x03;
inline constexpr SaHpiCtrlTypeT SAHPI_CTRL_TYPE_TEXT = 0x04;
inline constexpr SaHpiCtrlTypeT SAHPI_CTRL_TYPE_OEM = 0xC0;

typedef SaHpiUint32T SaHpiCtrlStateDigitalT;
inline constexpr SaHpiCtrlStateDigitalT SAHPI_CTRL_STATE_OFF = 0;
inline constexpr SaHpiCtrlStateDigitalT SAHPI_CTRL_STATE_ON = 1;
// The pulse values are commands for a short change and not lasting states: a pulse to off ends
// with the output on again. Code that shows the present state should expect OFF and ON.
inline constexpr SaHpiCtrlStateDigitalT SAHPI_CTRL_STATE_PULSE_OFF = 2;
inline constexpr SaHpiCtrlStateDigitalT SAHPI_CTRL_STATE_PULSE_ON = 3;

typedef SaHpiUint32T SaHpiCtrlStateDiscreteT;
// Analog states are signed and discrete ones unsigned, yet they share the same four bytes in the
// union. An analog -1 read through the wrong member appears as 4294967295.
typedef SaHpiInt32T SaHpiCtrlStateAnalogT;

inline constexpr SaHpiUint32T SAHPI_CTRL_MAX_STREAM_LENGTH = 4;
typedef struct {
    SaHpiBoolT Repeat;
    // This counts bits and not bytes, so the four-byte array holds streams of up to 32 bits. A
    // value of 12 uses the first byte and half of the second.
    SaHpiUint32T StreamLength;
    SaHpiUint8T Stream[SAHPI_CTRL_MAX_STREAM_LENGTH];
} SaHpiCtrlStateStreamT;

typedef struct {
    // The line applies to the text that follows, and SAHPI_TLN_ALL_LINES (0) addresses the whole
    // display, for example to write or clear it at once.
    SaHpiTxtLineNumT Line;
    SaHpiTextBufferT Text;
} SaHpiCtrlStateTextT;

inline constexpr SaHpiUint32T SAHPI_CTRL_MAX_OEM_BODY_LENGTH = 255;
typedef struct {
    SaHpiManufacturerIdT MId;
    // The number of bytes of Body in use. Its one-byte type cannot exceed the 255-byte array, so
    // no further bound check is needed to index within it.
    SaHpiUint8T BodyLength;
    SaHpiUint8T Body[SAHPI_CTRL_MAX_OEM_BODY_LENGTH];
} SaHpiCtrlStateOemT;

// The union has no tag of its own; Type in SaHpiCtrlStateT tells which member is valid. The text
// state is the largest member at 268 bytes, so even a simple on/off state takes that much room.
typedef union {
    SaHpiCtrlStateDigitalT Digital;
    SaHpiCtrlStateDiscreteT Discrete;
    SaHpiCtrlStateAnalogT Analog;
    SaHpiCtrlStateStreamT Stream;
    SaHpiCtrlStateTextT Text;
    SaHpiCtrlStateOemT Oem;
} SaHpiCtrlStateUnionT;

// Set Type before the union is filled and check it before the union is read. A state should have
// the type given in the control's record.
typedef struct {
    SaHpiCtrlTypeT Type;
    SaHpiCtrlStateUnionT StateUnion;
} SaHpiCtrlStateT;

typedef SaHpiUint32T SaHpiCtrlModeT;
// In automatic mode the control's state is managed by the implementation, in manual mode by the
// client. Zero means automatic, so a cleared mode hands the control back.
inline constexpr SaHpiCtrlModeT SAHPI_CTRL_MODE_AUTO = 0;
inline constexpr SaHpiCtrlModeT SAHPI_CTRL_MODE_MANUAL = 1;

// In this product the stored value may be more than one of the constants below: units and scaling
// can be packed into the upper bits by AmbCtrlMakeOutputType. Mask it with 0xFF before comparing
// it. Otherwise 0x0402, a fan speed with unit code 4, does not equal SAHPI_CTRL_FAN_SPEED (2).
typedef SaHpiUint32T SaHpiCtrlOutputTypeT;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_GENERIC = 0;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_LED = 1;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_FAN_SPEED = 2;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_DRY_CONTACT_CLOSURE = 3;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_POWER_SUPPLY_INHIBIT = 4;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_AUDIBLE = 5;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_FRONT_PANEL_LOCKOUT = 6;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_POWER_INTERLOCK = 7;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_POWER_STATE = 8;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_LCD_DISPLAY = 9;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_OEM = 10;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_GENERIC_ADDRESS = 11;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_IP_ADDRESS = 12;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_RESOURCE_ID = 13;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_POWER_BUDGET = 14;
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_ACTIVATE = 15;
// The highest plain output type is 16, well within the low byte that the packed form reserves for
// it.
inline constexpr SaHpiCtrlOutputTypeT SAHPI_CTRL_RESET = 16;

typedef struct {
    SaHpiCtrlStateDigitalT Default;
} SaHpiCtrlRecDigitalT;

typedef struct {
    SaHpiCtrlStateDiscreteT Default;
} SaHpiCtrlRecDiscreteT;

// The limits are signed whole numbers. A control for a fractional quantity has to be scaled by a
// power of ten, which the packed output type can carry in its top five bits.
typedef struct {
    SaHpiCtrlStateAnalogT Min;
    SaHpiCtrlStateAnalogT Max;
    SaHpiCtrlStateAnalogT Default;
} SaHpiCtrlRecAnalogT;

typedef struct {
    SaHpiCtrlStateStreamT Default;
} SaHpiCtrlRecStreamT;

typedef struct {
    // The size of the display, in characters per line and lines. Both are one byte wide, in
    // keeping with the one-byte line number in the text state.
    SaHpiUint8T MaxChars;
    SaHpiUint8T MaxLines;
    SaHpiLanguageT Language;
    // Text written to the control should use this encoding, and Language above where the encoding
    // is Unicode or plain text. A text buffer of another type does not match what the control
    // announces.
    SaHpiTextTypeT DataType;
    SaHpiCtrlStateTextT Default;
} SaHpiCtrlRecTextT;

inline constexpr SaHpiUint32T SAHPI_CTRL_OEM_CONFIG_LENGTH = 10;
typedef struct {
    SaHpiManufacturerIdT MId;
    // A fixed-size block without a length, so its full ten bytes are carried whatever they mean to
    // the maker named in MId.
    SaHpiUint8T ConfigData[SAHPI_CTRL_OEM_CONFIG_LENGTH];
    SaHpiCtrlStateOemT Default;
} SaHpiCtrlRecOemT;

// The member is chosen by Type in SaHpiCtrlRecT, the same value that chooses the member of the
// state union. It holds fixed properties such as the default and the limits, not the present
// state.
typedef union {
    SaHpiCtrlRecDigitalT Digital;
    SaHpiCtrlRecDiscreteT Discrete;
    SaHpiCtrlRecAnalogT Analog;
    SaHpiCtrlRecStreamT Stream;
    SaHpiCtrlRecTextT Text;
    SaHpiCtrlRecOemT Oem;
} SaHpiCtrlRecUnionT;

typedef struct {
    SaHpiCtrlModeT Mode;
    // This locks the mode and not the state: when it is set, a client cannot switch between
    // automatic and manual. A control locked in automatic mode cannot be driven by a client at
    // all.
    SaHpiBoolT ReadOnly;
} SaHpiCtrlDefaultModeT;

typedef struct {
    SaHpiCtrlNumT Num;
    // This holds the product's packed word, with units above the type itself. See
    // AmbCtrlMakeOutputType at the end of this header for the bits.
    SaHpiCtrlOutputTypeT OutputType;
    SaHpiCtrlTypeT Type;
    SaHpiCtrlRecUnionT TypeUnion;
    SaHpiCtrlDefaultModeT DefaultMode;
    // When this is set the state can be written but not read back, so a client that wants to show
    // it has to remember what it last sent.
    SaHpiBoolT WriteOnly;
    SaHpiUint32T Oem;
} SaHpiCtrlRecT;

// ---------------------------------------------------------------------------
// Inventory data repositories
// ---------------------------------------------------------------------------
typedef SaHpiInstrumentIdT SaHpiIdrIdT;

typedef SaHpiUint32T SaHpiIdrAreaTypeT;
// The first four area types keep the numbers 0xB0 to 0xB3. Zero is none of them, so a cleared area
// header has no known type.
inline constexpr SaHpiIdrAreaTypeT SAHPI_IDR_AREATYPE_INTERNAL_USE = 0xB0;
inline constexpr SaHpiIdrAreaTypeT SAHPI_IDR_AREATYPE_CHASSIS_INFO = 0xB1;
inline constexpr SaHpiIdrAreaTypeT SAHPI_IDR_AREATYPE_BOARD_INFO = 0xB2;
inline constexpr SaHpiIdrAreaTypeT SAHPI_IDR_AREATYPE_PRODUCT_INFO = 0xB3;
inline constexpr SaHpiIdrAreaTypeT SAHPI_IDR_AREATYPE_OEM = 0xC0;
// As a search key this matches areas of whatever type, which makes it the value for walking
// through an inventory from start to end.
inline constexpr SaHpiIdrAreaTypeT SAHPI_IDR_AREATYPE_UNSPECIFIED = 0xFF;

typedef SaHpiUint32T SaHpiIdrFieldTypeT;
// Here zero is a real field type, unlike in the area types. A field whose type was never set looks
// like a chassis type, so write FIELDTYPE_UNSPECIFIED (0xFF) when none is meant.
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_CHASSIS_TYPE = 0x00;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_MFG_DATETIME = 0x01;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_MANUFACTURER = 0x02;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_PRODUCT_NAME = 0x03;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_PRODUCT_VERSION = 0x04;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_SERIAL_NUMBER = 0x05;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_PART_NUMBER = 0x06;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_FILE_ID = 0x07;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_ASSET_TAG = 0x08;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_CUSTOM = 0x09;
inline constexpr SaHpiIdrFieldTypeT SAHPI_IDR_FIELDTYPE_UNSPECIFIED = 0xFF;

typedef struct {
    SaHpiIdrIdT IdrId;
    // The count changes when the inventory changes. Reading it before and after a walk over areas
    // and fields shows whether the collected data belongs together; if the two differ, repeat the
    // walk.
    SaHpiUint32T UpdateCount;
    SaHpiBoolT ReadOnly;
    SaHpiUint32T NumAreas;
} SaHpiIdrInfoT;

typedef struct {
    SaHpiEntryIdT AreaId;
    SaHpiIdrAreaTypeT Type;
    // Protection exists at three levels: the repository, the area and the single field. A field
    // that is not marked read-only may still sit in an area that is.
    SaHpiBoolT ReadOnly;
    SaHpiUint32T NumFields;
} SaHpiIdrAreaHeaderT;

typedef struct {
    // A field is addressed by the pair of area and field id, so both must be filled in when it is
    // written or looked up.
    SaHpiEntryIdT AreaId;
    SaHpiEntryIdT FieldId;
    SaHpiIdrFieldTypeT Type;
    SaHpiBoolT ReadOnly;
    SaHpiTextBufferT Field;
} SaHpiIdrFieldT;

// This record announces that an inventory exists. Its contents are described by SaHpiIdrInfoT and
// read through the area and field records.
typedef struct {
    SaHpiIdrIdT IdrId;
    SaHpiBoolT Persistent;
    SaHpiUint32T Oem;
} SaHpiInventoryRecT;

// ---------------------------------------------------------------------------
// Watchdogs
// ---------------------------------------------------------------------------
typedef SaHpiInstrumentIdT SaHpiWatchdogNumT;
inline constexpr SaHpiWatchdogNumT SAHPI_DEFAULT_WATCHDOG_NUM = 0;

// This names what happens when the timer runs out. The event type below uses the same numbers 0 to
// 3 and adds 0x08 for the early interrupt, so an action converts to an event but not the other way
// round for 0x08.
typedef SaHpiUint32T SaHpiWatchdogActionT;
inline constexpr SaHpiWatchdogActionT SAHPI_WA_NO_ACTION = 0;
inline constexpr SaHpiWatchdogActionT SAHPI_WA_RESET = 1;
inline constexpr SaHpiWatchdogActionT SAHPI_WA_POWER_DOWN = 2;
inline constexpr SaHpiWatchdogActionT SAHPI_WA_POWER_CYCLE = 3;

typedef SaHpiUint32T SaHpiWatchdogActionEventT;
inline constexpr SaHpiWatchdogActionEventT SAHPI_WAE_NO_ACTION = 0;
inline constexpr SaHpiWatchdogActionEventT SAHPI_WAE_RESET = 1;
inline constexpr SaHpiWatchdogActionEventT SAHPI_WAE_POWER_DOWN = 2;
inline constexpr SaHpiWatchdogActionEventT SAHPI_WAE_POWER_CYCLE = 3;
inline constexpr SaHpiWatchdogActionEventT SAHPI_WAE_TIMER_INT = 0x08;

typedef SaHpiUint32T SaHpiWatchdogPretimerInterruptT;
inline constexpr SaHpiWatchdogPretimerInterruptT SAHPI_WPI_NONE = 0;
inline constexpr SaHpiWatchdogPretimerInterruptT SAHPI_WPI_SMI = 1;
inline constexpr SaHpiWatchdogPretimerInterruptT SAHPI_WPI_NMI = 2;
inline constexpr SaHpiWatchdogPretimerInterruptT SAHPI_WPI_MESSAGE_INTERRUPT = 3;
inline constexpr SaHpiWatchdogPretimerInterruptT SAHPI_WPI_OEM = 0x0F;

typedef SaHpiUint32T SaHpiWatchdogTimerUseT;
// The use tells which phase of the system set the timer. Its number is also the bit position of
// the matching expiry flag below, for the uses 1 to 5.
inline constexpr SaHpiWatchdogTimerUseT SAHPI_WTU_NONE = 0;
inline constexpr SaHpiWatchdogTimerUseT SAHPI_WTU_BIOS_FRB2 = 1;
inline constexpr SaHpiWatchdogTimerUseT SAHPI_WTU_BIOS_POST = 2;
inline constexpr SaHpiWatchdogTimerUseT SAHPI_WTU_OS_LOAD = 3;
inline constexpr SaHpiWatchdogTimerUseT SAHPI_WTU_SMS_OS = 4;
inline constexpr SaHpiWatchdogTimerUseT SAHPI_WTU_OEM = 5;
inline constexpr SaHpiWatchdogTimerUseT SAHPI_WTU_UNSPECIFIED = 0x0F;

// Each flag is 1 shifted by the timer use: OS_LOAD has use 3 and flag 1 << 3 = 0x08. Uses NONE (0)
// and UNSPECIFIED (15) have no flag, and the latter would not fit in this one-byte type.
typedef SaHpiUint8T SaHpiWatchdogExpFlagsT;
inline constexpr SaHpiWatchdogExpFlagsT SAHPI_WATCHDOG_EXP_BIOS_FRB2 = 0x02;
inline constexpr SaHpiWatchdogExpFlagsT SAHPI_WATCHDOG_EXP_BIOS_POST = 0x04;
inline constexpr SaHpiWatchdogExpFlagsT SAHPI_WATCHDOG_EXP_OS_LOAD = 0x08;
inline constexpr SaHpiWatchdogExpFlagsT SAHPI_WATCHDOG_EXP_SMS_OS = 0x10;
inline constexpr SaHpiWatchdogExpFlagsT SAHPI_WATCHDOG_EXP_OEM = 0x20;

// Settings and present state of a watchdog in one record. After reading it, change the members of
// interest and write the record back, so that the other settings stay as they were.
typedef struct {
    SaHpiBoolT Log;
    SaHpiBoolT Running;
    SaHpiWatchdogTimerUseT TimerUse;
    SaHpiWatchdogActionT TimerAction;
    SaHpiWatchdogPretimerInterruptT PretimerInterrupt;
    // The time in milliseconds between the early interrupt and expiry, counted back from the end.
    // It should not exceed InitialCount: with a count of 60000 and an interval of 5000 the
    // interrupt comes after 55 seconds.
    SaHpiUint32T PreTimeoutInterval;
    SaHpiWatchdogExpFlagsT TimerUseExpFlags;
    // The full count in milliseconds that a timer restart begins from, whereas PresentCount is
    // what is left at the moment of reading.
    SaHpiUint32T InitialCount;
    SaHpiUint32T PresentCount;
} SaHpiWatchdogT;

typedef struct {
    SaHpiWatchdogNumT WatchdogNum;
    SaHpiUint32T Oem;
} SaHpiWatchdogRecT;

// ---------------------------------------------------------------------------
// Annunciators, conditions, alarms
// ---------------------------------------------------------------------------
typedef SaHpiInstrumentIdT SaHpiAnnunciatorNumT;

typedef SaHpiUint32T SaHpiStatusCondTypeT;
// The source of the condition, which decides which members of SaHpiConditionT matter. Zero is the
// sensor type, so a cleared condition looks like one raised by a sensor.
inline constexpr SaHpiStatusCondTypeT SAHPI_STATUS_COND_TYPE_SENSOR = 0;
inline constexpr SaHpiStatusCondTypeT SAHPI_STATUS_COND_TYPE_RESOURCE = 1;
inline constexpr SaHpiStatusCondTypeT SAHPI_STATUS_COND_TYPE_OEM = 2;
inline constexpr SaHpiStatusCondTypeT SAHPI_STATUS_COND_TYPE_USER = 3;

typedef SaHpiUint32T SaHpiAnnunciatorModeT;
// The modes settle who manages the announcement list: the implementation, the user, or both. In
// automatic mode user changes to the list are not expected.
inline constexpr SaHpiAnnunciatorModeT SAHPI_ANNUNCIATOR_MODE_AUTO = 0;
inline constexpr SaHpiAnnunciatorModeT SAHPI_ANNUNCIATOR_MODE_USER = 1;
inline constexpr SaHpiAnnunciatorModeT SAHPI_ANNUNCIATOR_MODE_SHARED = 2;

typedef SaHpiUint32T SaHpiAnnunciatorTypeT;
inline constexpr SaHpiAnnunciatorTypeT SAHPI_ANNUNCIATOR_TYPE_LED = 0;
inline constexpr SaHpiAnnunciatorTypeT SAHPI_ANNUNCIATOR_TYPE_DRY_CONTACT_CLOSURE = 1;
inline constexpr SaHpiAnnunciatorTypeT SAHPI_ANNUNCIATOR_TYPE_AUDIBLE = 2;
inline constexpr SaHpiAnnunciatorTypeT SAHPI_ANNUNCIATOR_TYPE_LCD_DISPLAY = 3;
inline constexpr SaHpiAnnunciatorTypeT SAHPI_ANNUNCIATOR_TYPE_MESSAGE = 4;
inline constexpr SaHpiAnnunciatorTypeT SAHPI_ANNUNCIATOR_TYPE_COMPOSITE = 5;
inline constexpr SaHpiAnnunciatorTypeT SAHPI_ANNUNCIATOR_TYPE_OEM = 6;

typedef SaHpiUint32T SaHpiSeverityT;
// Lower numbers are more severe, so a filter for major and worse is severity <= SAHPI_MAJOR. Zero
// is critical, which means that a record whose severity was never set raises the gravest level.
inline constexpr SaHpiSeverityT SAHPI_CRITICAL = 0;
inline constexpr SaHpiSeverityT SAHPI_MAJOR = 1;
inline constexpr SaHpiSeverityT SAHPI_MINOR = 2;
inline constexpr SaHpiSeverityT SAHPI_INFORMATIONAL = 3;
inline constexpr SaHpiSeverityT SAHPI_OK = 4;
inline constexpr SaHpiSeverityT SAHPI_DEBUG = 0xF0;
// A wildcard for selecting alarms or announcements, not a severity that an event should carry.
// Being the largest number, it would sort as the least severe if it were stored.
inline constexpr SaHpiSeverityT SAHPI_ALL_SEVERITIES = 0xFF;

// What an alarm or announcement is about. Type tells which details apply, and the identifying
// members together tell whether two conditions are the same one.
typedef struct {
    SaHpiStatusCondTypeT Type;
    SaHpiEntityPathT Entity;
    SaHpiDomainIdT DomainId;
    SaHpiResourceIdT ResourceId;
    // The sensor number and the event state below are meaningful when Type is the sensor type. A 0
    // here is otherwise an ordinary sensor number, so check Type first.
    SaHpiSensorNumT SensorNum;
    SaHpiEventStateT EventState;
    SaHpiNameT Name;
    SaHpiManufacturerIdT Mid;
    SaHpiTextBufferT Data;
} SaHpiConditionT;

// An entry in an annunciator's list. It has the same core as SaHpiAlarmT, which belongs to the
// domain, and adds a flag telling who created it.
typedef struct {
    SaHpiEntryIdT EntryId;
    SaHpiTimeT Timestamp;
    // This separates entries made by a user from those the implementation created, so that a
    // clean-up can leave the latter alone.
    SaHpiBoolT AddedByUser;
    SaHpiSeverityT Severity;
    SaHpiBoolT Acknowledged;
    SaHpiConditionT StatusCond;
} SaHpiAnnouncementT;

typedef struct {
    SaHpiAnnunciatorNumT AnnunciatorNum;
    SaHpiAnnunciatorTypeT AnnunciatorType;
    SaHpiBoolT ModeReadOnly;
    SaHpiUint32T MaxConditions;
    SaHpiUint32T Oem;
} SaHpiAnnunciatorRecT;

// Alarm ids are entry ids, so the first and last markers serve for walking the alarm table as
// well.
typedef SaHpiEntryIdT SaHpiAlarmIdT;

typedef struct {
    SaHpiAlarmIdT AlarmId;
    SaHpiTimeT Timestamp;
    SaHpiSeverityT Severity;
    SaHpiBoolT Acknowledged;
    SaHpiConditionT AlarmCond;
} SaHpiAlarmT;

// ---------------------------------------------------------------------------
// DIMI (diagnostics)
// ---------------------------------------------------------------------------
typedef SaHpiInstrumentIdT SaHpiDimiNumT;
typedef SaHpiUint32T SaHpiDimiTestNumT;
// Percentage in one byte for use in calls. The DIMI event carries the same figure in a 32-bit
// member, so moving a value from the event to this type narrows it.
typedef SaHpiUint8T SaHpiDimiTestPercentCompletedT;

typedef SaHpiUint32T SaHpiDimiTestServiceImpactT;
inline constexpr SaHpiDimiTestServiceImpactT SAHPI_DIMITEST_NONDEGRADING = 0;
inline constexpr SaHpiDimiTestServiceImpactT SAHPI_DIMITEST_DEGRADING = 1;
inline constexpr SaHpiDimiTestServiceImpactT SAHPI_DIMITEST_VENDOR_DEFINED_LEVEL = 2;

typedef SaHpiUint32T SaHpiDimiTestRunStatusT;
// Zero says that the test has not run, so a result record that was merely cleared does not pass
// for a success. Success is 1, and 2 is a completed test that found errors.
inline constexpr SaHpiDimiTestRunStatusT SAHPI_DIMITEST_STATUS_NOT_RUN = 0;
inline constexpr SaHpiDimiTestRunStatusT SAHPI_DIMITEST_STATUS_FINISHED_NO_ERRORS = 1;
inline constexpr SaHpiDimiTestRunStatusT SAHPI_DIMITEST_STATUS_FINISHED_ERRORS = 2;
inline constexpr SaHpiDimiTestRunStatusT SAHPI_DIMITEST_STATUS_CANCELED = 3;
inline constexpr SaHpiDimiTestRunStatusT SAHPI_DIMITEST_STATUS_RUNNING = 4;

typedef SaHpiUint32T SaHpiDimiTestErrCodeT;
inline constexpr SaHpiDimiTestErrCodeT SAHPI_DIMITEST_STATUSERR_NOERR = 0;
inline constexpr SaHpiDimiTestErrCodeT SAHPI_DIMITEST_STATUSERR_RUNERR = 1;
inline constexpr SaHpiDimiTestErrCodeT SAHPI_DIMITEST_STATUSERR_UNDEF = 2;

// The type chooses the member of the value unions: boolean and text exist in the default and
// actual values, while the limits know integers and floats alone.
typedef SaHpiUint32T SaHpiDimiTestParamTypeT;
inline constexpr SaHpiDimiTestParamTypeT SAHPI_DIMITEST_PARAM_TYPE_BOOLEAN = 0;
inline constexpr SaHpiDimiTestParamTypeT SAHPI_DIMITEST_PARAM_TYPE_INT32 = 1;
inline constexpr SaHpiDimiTestParamTypeT SAHPI_DIMITEST_PARAM_TYPE_FLOAT64 = 2;
inline constexpr SaHpiDimiTestParamTypeT SAHPI_DIMITEST_PARAM_TYPE_TEXT = 3;

typedef SaHpiUint32T SaHpiDimiTestCapabilityT;
typedef SaHpiUint32T SaHpiDimiReadyT;
inline constexpr SaHpiDimiReadyT SAHPI_DIMI_READY = 0;
inline constexpr SaHpiDimiReadyT SAHPI_DIMI_WRONG_STATE = 1;
inline constexpr SaHpiDimiReadyT SAHPI_DIMI_BUSY = 2;

inline constexpr SaHpiUint32T SAHPI_DIMITEST_MAX_ENTITIESIMPACTED = 5;
inline constexpr SaHpiUint32T SAHPI_DIMITEST_MAX_PARAMETERS = 10;
// The name is a fixed array of 20 bytes without a length. A name that uses them all has no
// terminating zero, so limit reads and comparisons to 20 bytes.
inline constexpr SaHpiUint32T SAHPI_DIMITEST_PARAM_NAME_LEN = 20;

// The form used for the minimum and maximum of a parameter. It has no boolean or text member,
// because limits make sense for numbers alone.
typedef union {
    SaHpiInt32T IntValue;
    SaHpiFloat64T FloatValue;
} SaHpiDimiTestParamValue2T;

// The form used for default and actual values, read according to ParamType. The text member is by
// far the largest, so a list of integers still takes the room of full text buffers.
typedef union {
    SaHpiInt32T paramint;
    SaHpiBoolT parambool;
    SaHpiFloat64T paramfloat;
    SaHpiTextBufferT paramtext;
} SaHpiDimiTestParamValue1T;

typedef struct {
    SaHpiUint8T ParamName[SAHPI_DIMITEST_PARAM_NAME_LEN];
    SaHpiTextBufferT ParamInfo;
    SaHpiDimiTestParamTypeT ParamType;
    SaHpiDimiTestParamValue2T MinValue;
    SaHpiDimiTestParamValue2T MaxValue;
    SaHpiDimiTestParamValue1T DefaultParam;
} SaHpiDimiTestParamsDefinitionT;

typedef struct {
    SaHpiEntityPathT EntityImpacted;
    SaHpiDimiTestServiceImpactT ServiceImpact;
} SaHpiDimiTestAffectedEntityT;

typedef struct {
    SaHpiTextBufferT TestName;
    SaHpiDimiTestServiceImpactT ServiceImpact;
    // A fixed array without a count beside it. A reader has to look at the entries themselves to
    // find those in use, and a writer should clear the rest.
    SaHpiDimiTestAffectedEntityT EntitiesImpacted[SAHPI_DIMITEST_MAX_ENTITIESIMPACTED];
    SaHpiBoolT NeedServiceOS;
    // The service operating system matters when NeedServiceOS above is set; otherwise the text has
    // nothing to say.
    SaHpiTextBufferT ServiceOS;
    SaHpiTimeT ExpectedRunDuration;
    SaHpiDimiTestCapabilityT TestCapabilities;
    // Up to ten parameter definitions, again without a count. With several text buffers in each,
    // they account for most of the size of this record, which makes it a poor choice for a small
    // thread stack.
    SaHpiDimiTestParamsDefinitionT TestParameters[SAHPI_DIMITEST_MAX_PARAMETERS];
} SaHpiDimiTestT;

typedef struct {
    SaHpiTimeT ResultTimeStamp;
    // A duration in nanoseconds, even though its type is the one used for timeouts. The markers 0
    // and -1 of that type do not carry their waiting sense here.
    SaHpiTimeoutT RunDuration;
    SaHpiDimiTestRunStatusT LastRunStatus;
    SaHpiDimiTestErrCodeT TestErrorCode;
    SaHpiTextBufferT TestResultString;
    // When this is set, TestResultString holds the address of the result and not the result text,
    // so it should be followed and not shown as the outcome.
    SaHpiBoolT TestResultStringIsURI;
} SaHpiDimiTestResultsT;

// A name, type and value for one parameter of a test start. AmbHpiDimiTestParamsListT points to an
// array of these with a one-byte count, so the count must match the array that the pointer leads
// to.
typedef struct {
    SaHpiUint8T ParamName[SAHPI_DIMITEST_PARAM_NAME_LEN];
    SaHpiDimiTestParamTypeT ParamType;
    SaHpiDimiTestParamValue1T Value;
} SaHpiDimiTestVariableParamsT;

typedef struct {
    SaHpiUint32T NumberOfTests;
    // The counter changes when the set of tests changes, which tells a client that a list it read
    // earlier is out of date.
    SaHpiUint32T TestNumUpdateCounter;
} SaHpiDimiInfoT;

typedef struct {
    SaHpiDimiNumT DimiNum;
    SaHpiUint32T Oem;
} SaHpiDimiRecT;

// ---------------------------------------------------------------------------
// FUMI (firmware upgrade)
// ---------------------------------------------------------------------------
typedef SaHpiInstrumentIdT SaHpiFumiNumT;
typedef SaHpiUint8T SaHpiBankNumT;
typedef SaHpiUint32T SaHpiFumiProtocolT;
typedef SaHpiUint32T SaHpiFumiCapabilityT;
typedef SaHpiUint32T SaHpiFumiSourceStatusT;
typedef SaHpiUint32T SaHpiFumiBankStateT;
typedef SaHpiUint32T SaHpiFumiServiceImpactT;
typedef SaHpiUint32T SaHpiFumiLogicalBankStateFlagsT;
typedef SaHpiUint32T SaHpiFumiComponentFlagsT;

// The protocols are single bits and may be combined: an AccessProt of 0x05 offers TFTP and HTTP.
// Test with &, as comparing for equality fails once more than one is offered.
inline constexpr SaHpiFumiProtocolT SAHPI_FUMI_PROT_TFTP = 0x00000001;
inline constexpr SaHpiFumiProtocolT SAHPI_FUMI_PROT_FTP = 0x00000002;
inline constexpr SaHpiFumiProtocolT SAHPI_FUMI_PROT_HTTP = 0x00000004;
inline constexpr SaHpiFumiProtocolT SAHPI_FUMI_PROT_LDAP = 0x00000008;
inline constexpr SaHpiFumiProtocolT SAHPI_FUMI_PROT_LOCAL = 0x00000010;
inline constexpr SaHpiFumiProtocolT SAHPI_FUMI_PROT_NFS = 0x00000020;
inline constexpr SaHpiFumiProtocolT SAHPI_FUMI_PROT_DBACCESS = 0x00000040;

// Capabilities are bits as well. A client should look for the bit before offering the operation,
// for example 0x08 before starting a backup.
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_ROLLBACK = 0x00000001;
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_BANKCOPY = 0x00000002;
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_BANKREORDER = 0x00000004;
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_BACKUP = 0x00000008;
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_TARGET_VERIFY = 0x00000010;
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_TARGET_VERIFY_MAIN = 0x00000020;
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_COMPONENTS = 0x00000040;
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_AUTOROLLBACK = 0x00000080;
// This qualifies the bit above it: it says that the automatic rollback can be switched off, so it
// has no use without SAHPI_FUMI_CAP_AUTOROLLBACK.
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_AUTOROLLBACK_CAN_BE_DISABLED = 0x00000100;
inline constexpr SaHpiFumiCapabilityT SAHPI_FUMI_CAP_MAIN_NOT_PERSISTENT = 0x00000200;

typedef SaHpiUint32T SaHpiFumiUpgradeStatusT;
// The status values form one group per operation: source validation 1 to 4, install 5 to 10,
// rollback 11 to 14, backup 15 to 18, bank copy 19 to 22, target verify 23 to 26 and activation 27
// to 32. A value thus tells both the operation and its progress.
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_OPERATION_NOTSTARTED = 0;
// An INITIATED value means that the operation is still under way, so a client polling for the end
// keeps waiting on 1, 5, 11, 15, 19, 23 and 27.
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_SOURCE_VALIDATION_INITIATED = 1;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_SOURCE_VALIDATION_FAILED = 2;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_SOURCE_VALIDATION_DONE = 3;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_SOURCE_VALIDATION_CANCELLED = 4;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_INSTALL_INITIATED = 5;
// Install and activation have three kinds of failure, by what happens next: the client must start
// a rollback, one has already started by itself, or none is possible. A test for failure has to
// cover all three.
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_INSTALL_FAILED_ROLLBACK_NEEDED = 6;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_INSTALL_FAILED_ROLLBACK_INITIATED = 7;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_INSTALL_FAILED_ROLLBACK_NOT_POSSIBLE = 8;
// Because of the two extra failure values, DONE is INITIATED + 4 for install and activation but
// INITIATED + 2 for the other operations. Compare with the names and do not compute the offset.
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_INSTALL_DONE = 9;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_INSTALL_CANCELLED = 10;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ROLLBACK_INITIATED = 11;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ROLLBACK_FAILED = 12;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ROLLBACK_DONE = 13;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ROLLBACK_CANCELLED = 14;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_BACKUP_INITIATED = 15;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_BACKUP_FAILED = 16;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_BACKUP_DONE = 17;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_BACKUP_CANCELLED = 18;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_BANK_COPY_INITIATED = 19;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_BANK_COPY_FAILED = 20;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_BANK_COPY_DONE = 21;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_BANK_COPY_CANCELLED = 22;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_TARGET_VERIFY_INITIATED = 23;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_TARGET_VERIFY_FAILED = 24;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_TARGET_VERIFY_DONE = 25;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_TARGET_VERIFY_CANCELLED = 26;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ACTIVATE_INITIATED = 27;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ACTIVATE_FAILED_ROLLBACK_NEEDED = 28;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ACTIVATE_FAILED_ROLLBACK_INITIATED = 29;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ACTIVATE_FAILED_ROLLBACK_NOT_POSSIBLE = 30;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ACTIVATE_DONE = 31;
inline constexpr SaHpiFumiUpgradeStatusT SAHPI_FUMI_ACTIVATE_CANCELLED = 32;

// This selects the member of the specification union. With NONE neither member is valid and the
// union should not be read.
typedef SaHpiUint32T SaHpiFumiSpecInfoTypeT;
inline constexpr SaHpiFumiSpecInfoTypeT SAHPI_FUMI_SPEC_INFO_NONE = 0;
inline constexpr SaHpiFumiSpecInfoTypeT SAHPI_FUMI_SPEC_INFO_SAF_DEFINED = 1;
inline constexpr SaHpiFumiSpecInfoTypeT SAHPI_FUMI_SPEC_INFO_OEM_DEFINED = 2;

inline constexpr SaHpiUint32T SAHPI_FUMI_MAX_OEM_BODY_LENGTH = 255;
inline constexpr SaHpiUint32T SAHPI_FUMI_MAX_ENTITIES_IMPACTED = 5;

// Describes the image that an upgrade would be taken from. The version is given in three numbers,
// to be compared in the order major, minor, auxiliary.
typedef struct {
    SaHpiTextBufferT SourceUri;
    // The remaining members describe the image usefully once the source has been found valid, so
    // look at this status first.
    SaHpiFumiSourceStatusT SourceStatus;
    SaHpiTextBufferT Identifier;
    SaHpiTextBufferT Description;
    SaHpiTextBufferT DateTime;
    SaHpiUint32T MajorVersion;
    SaHpiUint32T MinorVersion;
    SaHpiUint32T AuxVersion;
} SaHpiFumiSourceInfoT;

typedef struct {
    SaHpiBankNumT BankId;
    SaHpiUint32T BankSize;
    // Position is separate from BankId: the id names the bank, while the position gives its place
    // in the order and can change when banks are reordered.
    SaHpiUint32T Position;
    SaHpiFumiBankStateT BankState;
    SaHpiTextBufferT Identifier;
    SaHpiTextBufferT Description;
    SaHpiTextBufferT DateTime;
    SaHpiUint32T MajorVersion;
    SaHpiUint32T MinorVersion;
    SaHpiUint32T AuxVersion;
} SaHpiFumiBankInfoT;

typedef struct {
    SaHpiUint32T SpecID;
    SaHpiUint32T RevisionID;
} SaHpiFumiSafDefinedSpecInfoT;

typedef struct {
    SaHpiManufacturerIdT Mid;
    SaHpiUint8T BodyLength;
    SaHpiUint8T Body[SAHPI_FUMI_MAX_OEM_BODY_LENGTH];
} SaHpiFumiOemDefinedSpecInfoT;

// Chosen by SpecInfoType in the record below. The OEM form is a counted block whose layout is
// known to the maker given in Mid.
typedef union {
    SaHpiFumiSafDefinedSpecInfoT SafDefined;
    SaHpiFumiOemDefinedSpecInfoT OemDefined;
} SaHpiFumiSpecInfoTypeUnionT;

typedef struct {
    SaHpiFumiSpecInfoTypeT SpecInfoType;
    SaHpiFumiSpecInfoTypeUnionT SpecInfoTypeUnion;
} SaHpiFumiSpecInfoT;

typedef struct {
    SaHpiEntityPathT ImpactedEntity;
    SaHpiFumiServiceImpactT ServiceImpact;
} SaHpiFumiImpactedEntityT;

typedef struct {
    // The number of array entries in use. The type could hold far more than the five places
    // available, so check it against SAHPI_FUMI_MAX_ENTITIES_IMPACTED before looping.
    SaHpiUint32T NumEntities;
    SaHpiFumiImpactedEntityT ImpactedEntities[SAHPI_FUMI_MAX_ENTITIES_IMPACTED];
} SaHpiFumiServiceImpactDataT;

typedef struct {
    // When this is zero there is no such firmware, for example no rollback image, and the texts
    // and version numbers below must not be shown.
    SaHpiBoolT InstancePresent;
    SaHpiTextBufferT Identifier;
    SaHpiTextBufferT Description;
    SaHpiTextBufferT DateTime;
    SaHpiUint32T MajorVersion;
    SaHpiUint32T MinorVersion;
    SaHpiUint32T AuxVersion;
} SaHpiFumiFirmwareInstanceInfoT;

// A part of the firmware in the running state, whereas SaHpiFumiLogicalComponentInfoT describes
// the same kind of part as pending or rollback firmware. ComponentId is what links the two.
typedef struct {
    SaHpiEntryIdT EntryId;
    SaHpiUint32T ComponentId;
    SaHpiFumiFirmwareInstanceInfoT MainFwInstance;
    SaHpiFumiComponentFlagsT ComponentFlags;
} SaHpiFumiComponentInfoT;

typedef struct {
    SaHpiUint8T FirmwarePersistentLocationCount;
    SaHpiFumiLogicalBankStateFlagsT BankStateFlags;
    // Firmware that is installed but waits for activation, next to the one that a rollback would
    // return to. Each has its own InstancePresent flag, so one can exist without the other.
    SaHpiFumiFirmwareInstanceInfoT PendingFwInstance;
    SaHpiFumiFirmwareInstanceInfoT RollbackFwInstance;
} SaHpiFumiLogicalBankInfoT;

typedef struct {
    SaHpiEntryIdT EntryId;
    SaHpiUint32T ComponentId;
    SaHpiFumiFirmwareInstanceInfoT PendingFwInstance;
    SaHpiFumiFirmwareInstanceInfoT RollbackFwInstance;
    SaHpiFumiComponentFlagsT ComponentFlags;
} SaHpiFumiLogicalComponentInfoT;

// The static description of a firmware upgrade interface. AccessProt and Capability are bit masks
// made from the SAHPI_FUMI_PROT_* and SAHPI_FUMI_CAP_* constants.
typedef struct {
    SaHpiFumiNumT Num;
    SaHpiFumiProtocolT AccessProt;
    SaHpiFumiCapabilityT Capability;
    SaHpiUint8T NumBanks;
    SaHpiUint32T Oem;
} SaHpiFumiRecT;

// ---------------------------------------------------------------------------
// Hot swap, power, reset, parameters, load id
// ---------------------------------------------------------------------------
typedef SaHpiUint32T SaHpiHsIndicatorStateT;
inline constexpr SaHpiHsIndicatorStateT SAHPI_HS_INDICATOR_OFF = 0;
inline constexpr SaHpiHsIndicatorStateT SAHPI_HS_INDICATOR_ON = 1;

typedef SaHpiUint32T SaHpiHsActionT;
inline constexpr SaHpiHsActionT SAHPI_HS_ACTION_INSERTION = 0;
inline constexpr SaHpiHsActionT SAHPI_HS_ACTION_EXTRACTION = 1;

typedef SaHpiUint32T SaHpiHsStateT;
// The numbers follow the life of a unit from inserted to active to being removed, but absence is 4
// and not 0. A cleared state therefore means present and inactive.
inline constexpr SaHpiHsStateT SAHPI_HS_STATE_INACTIVE = 0;
inline constexpr SaHpiHsStateT SAHPI_HS_STATE_INSERTION_PENDING = 1;
inline constexpr SaHpiHsStateT SAHPI_HS_STATE_ACTIVE = 2;
// In the pending states the unit waits for a decision, either by policy or by a client. Insertion
// pending leads to active or back to inactive, and so does extraction pending.
inline constexpr SaHpiHsStateT SAHPI_HS_STATE_EXTRACTION_PENDING = 3;
inline constexpr SaHpiHsStateT SAHPI_HS_STATE_NOT_PRESENT = 4;

typedef SaHpiUint32T SaHpiHsCauseOfStateChangeT;
// Zero names a definite cause, the automatic policy. Use SAHPI_HS_CAUSE_UNKNOWN (0xFFFF) when the
// cause is not known, instead of leaving the member cleared.
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_AUTO_POLICY = 0;
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_EXT_SOFTWARE = 1;
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_OPERATOR_INIT = 2;
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_USER_UPDATE = 3;
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_UNEXPECTED_DEACTIVATION = 4;
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_SURPRISE_EXTRACTION = 5;
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_EXTRACTION_UPDATE = 6;
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_HARDWARE_FAULT = 7;
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_CONTAINING_FRU = 8;
inline constexpr SaHpiHsCauseOfStateChangeT SAHPI_HS_CAUSE_UNKNOWN = 0xFFFF;

typedef SaHpiUint32T SaHpiResetActionT;
// Cold and warm reset are complete actions, while ASSERT holds the resource in reset until
// DEASSERT releases it. A client that asserts a reset has to see to the release as well.
inline constexpr SaHpiResetActionT SAHPI_COLD_RESET = 0;
inline constexpr SaHpiResetActionT SAHPI_WARM_RESET = 1;
inline constexpr SaHpiResetActionT SAHPI_RESET_ASSERT = 2;
inline constexpr SaHpiResetActionT SAHPI_RESET_DEASSERT = 3;

typedef SaHpiUint32T SaHpiPowerStateT;
inline constexpr SaHpiPowerStateT SAHPI_POWER_OFF = 0;
inline constexpr SaHpiPowerStateT SAHPI_POWER_ON = 1;
// A request and not a condition: a resource is off or on, and the cycle ends in on. Code that
// displays a power state should expect 0 or 1.
inline constexpr SaHpiPowerStateT SAHPI_POWER_CYCLE = 2;

typedef SaHpiUint32T SaHpiParmActionT;
inline constexpr SaHpiParmActionT SAHPI_DEFAULT_PARM = 0;
inline constexpr SaHpiParmActionT SAHPI_SAVE_PARM = 1;
inline constexpr SaHpiParmActionT SAHPI_RESTORE_PARM = 2;

typedef SaHpiUint32T SaHpiLoadNumberT;
inline constexpr SaHpiLoadNumberT SAHPI_LOAD_ID_DEFAULT = 0;
// This tells the receiver to choose by LoadName instead of by number. With other numbers the name
// is not what selects the load.
inline constexpr SaHpiLoadNumberT SAHPI_LOAD_ID_BYNAME = 0xFFFFFFFFu;

typedef struct {
    SaHpiLoadNumberT LoadNumber;
    SaHpiTextBufferT LoadName;
} SaHpiLoadIdT;

// ---------------------------------------------------------------------------
// Resource data records
// ---------------------------------------------------------------------------
typedef SaHpiUint32T SaHpiRdrTypeT;
// Marks a record without contents. The other values choose the member of SaHpiRdrTypeUnionT, which
// lists them in the same order, from 1 for CtrlRec to 7 for FumiRec.
inline constexpr SaHpiRdrTypeT SAHPI_NO_RECORD = 0;
inline constexpr SaHpiRdrTypeT SAHPI_CTRL_RDR = 1;
inline constexpr SaHpiRdrTypeT SAHPI_SENSOR_RDR = 2;
inline constexpr SaHpiRdrTypeT SAHPI_INVENTORY_RDR = 3;
inline constexpr SaHpiRdrTypeT SAHPI_WATCHDOG_RDR = 4;
inline constexpr SaHpiRdrTypeT SAHPI_ANNUNCIATOR_RDR = 5;
inline constexpr SaHpiRdrTypeT SAHPI_DIMI_RDR = 6;
inline constexpr SaHpiRdrTypeT SAHPI_FUMI_RDR = 7;

typedef union {
    SaHpiCtrlRecT CtrlRec;
    SaHpiSensorRecT SensorRec;
    SaHpiInventoryRecT InventoryRec;
    SaHpiWatchdogRecT WatchdogRec;
    SaHpiAnnunciatorRecT AnnunciatorRec;
    SaHpiDimiRecT DimiRec;
    SaHpiFumiRecT FumiRec;
} SaHpiRdrTypeUnionT;

// The description of one instrument of a resource. RdrType has to be checked before the union is
// read, and the instrument's number inside the union is what later calls use to address it.
typedef struct {
    // This id serves for walking the record table and is not the number of the sensor or control.
    // Keep the two apart, as they are both plain 32-bit integers.
    SaHpiEntryIdT RecordId;
    SaHpiRdrTypeT RdrType;
    // The entity that the instrument belongs to, which may differ from the entity of the resource
    // that reports it: one resource can manage sensors for several entities.
    SaHpiEntityPathT Entity;
    SaHpiBoolT IsFru;
    SaHpiRdrTypeUnionT RdrTypeUnion;
    SaHpiTextBufferT IdString;
} SaHpiRdrT;

// ---------------------------------------------------------------------------
// Resources (RPT)
// ---------------------------------------------------------------------------
typedef struct {
    // The record takes 32 bytes: three bytes, one of padding, the maker, a 16-bit product id,
    // three more bytes, the 16-byte Guid from offset 13, and three bytes at the end. An assertion
    // below uses that size.
    SaHpiUint8T ResourceRev;
    SaHpiUint8T SpecificVer;
    SaHpiUint8T DeviceSupport;
    SaHpiManufacturerIdT ManufacturerId;
    SaHpiUint16T ProductId;
    SaHpiUint8T FirmwareMajorRev;
    SaHpiUint8T FirmwareMinorRev;
    SaHpiUint8T AuxFirmwareRev;
    SaHpiGuidT Guid;
} SaHpiResourceInfoT;

// A bit mask that says which groups of calls a resource supports. Check the bit before calling: a
// resource with sensors and records has at least 0x1 | 0x2 = 0x3.
typedef SaHpiUint32T SaHpiCapabilitiesT;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_RESOURCE = 0x40000000;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_FUMI = 0x00010000;
// With this bit the sensors of the resource keep their assert and deassert event masks equal, so a
// state that reports its start also reports its end.
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_EVT_DEASSERTS = 0x00008000;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_DIMI = 0x00004000;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_AGGREGATE_STATUS = 0x00002000;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_CONFIGURATION = 0x00001000;
// Managed hot swap makes sense for replaceable units, so this bit goes together with
// SAHPI_CAPABILITY_FRU. A unit with the FRU bit alone can come and go but does not pass through
// the pending states.
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_MANAGED_HOTSWAP = 0x00000800;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_WATCHDOG = 0x00000400;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_CONTROL = 0x00000200;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_FRU = 0x00000100;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_LOAD_ID = 0x00000080;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_ANNUNCIATOR = 0x00000040;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_POWER = 0x00000020;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_RESET = 0x00000010;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_INVENTORY_DATA = 0x00000008;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_EVENT_LOG = 0x00000004;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_RDR = 0x00000002;
inline constexpr SaHpiCapabilitiesT SAHPI_CAPABILITY_SENSOR = 0x00000001;

// These flags live in a word of their own, HotSwapCapabilities, and not in the capability mask
// above. INDICATOR_SUPPORTED has the same number as SAHPI_CAPABILITY_RESOURCE, so testing the
// wrong word gives a believable answer.
inline constexpr SaHpiHsCapabilitiesT SAHPI_HS_CAPABILITY_AUTOEXTRACT_READ_ONLY = 0x80000000u;
inline constexpr SaHpiHsCapabilitiesT SAHPI_HS_CAPABILITY_INDICATOR_SUPPORTED = 0x40000000u;
inline constexpr SaHpiHsCapabilitiesT SAHPI_HS_CAPABILITY_AUTOINSERT_IMMEDIATE = 0x20000000u;

typedef struct {
    SaHpiEntryIdT EntryId;
    // This is the id that calls use to address the resource, while EntryId above is for walking
    // the table. Keep this one when remembering a resource.
    SaHpiResourceIdT ResourceId;
    SaHpiResourceInfoT ResourceInfo;
    SaHpiEntityPathT ResourceEntity;
    // Look here before HotSwapCapabilities below, as those flags matter for a resource that has
    // managed hot swap.
    SaHpiCapabilitiesT ResourceCapabilities;
    SaHpiHsCapabilitiesT HotSwapCapabilities;
    SaHpiSeverityT ResourceSeverity;
    // A failed resource keeps its entry in the table, so finding an entry does not mean that the
    // resource can be reached. Check this before relying on its instruments.
    SaHpiBoolT ResourceFailed;
    SaHpiTextBufferT ResourceTag;
} SaHpiRptEntryT;

// ---------------------------------------------------------------------------
// Events
// ---------------------------------------------------------------------------
typedef SaHpiUint32T SaHpiEventTypeT;
// The event type chooses the member of SaHpiEventUnionT. The union lists its members in the order
// of these numbers, from ResourceEvent for 0 to FumiEvent for 11.
inline constexpr SaHpiEventTypeT SAHPI_ET_RESOURCE = 0;
inline constexpr SaHpiEventTypeT SAHPI_ET_DOMAIN = 1;
inline constexpr SaHpiEventTypeT SAHPI_ET_SENSOR = 2;
inline constexpr SaHpiEventTypeT SAHPI_ET_SENSOR_ENABLE_CHANGE = 3;
inline constexpr SaHpiEventTypeT SAHPI_ET_HOTSWAP = 4;
inline constexpr SaHpiEventTypeT SAHPI_ET_WATCHDOG = 5;
inline constexpr SaHpiEventTypeT SAHPI_ET_HPI_SW = 6;
inline constexpr SaHpiEventTypeT SAHPI_ET_OEM = 7;
inline constexpr SaHpiEventTypeT SAHPI_ET_USER = 8;
inline constexpr SaHpiEventTypeT SAHPI_ET_DIMI = 9;
inline constexpr SaHpiEventTypeT SAHPI_ET_DIMI_UPDATE = 10;
inline constexpr SaHpiEventTypeT SAHPI_ET_FUMI = 11;

typedef SaHpiUint32T SaHpiResourceEventTypeT;
// Failure and restoration concern a resource that stays in the table, whereas ADDED and REMOVED
// concern the table entry itself. Code that mirrors the table has to treat the two pairs
// differently.
inline constexpr SaHpiResourceEventTypeT SAHPI_RESE_RESOURCE_FAILURE = 0;
inline constexpr SaHpiResourceEventTypeT SAHPI_RESE_RESOURCE_RESTORED = 1;
inline constexpr SaHpiResourceEventTypeT SAHPI_RESE_RESOURCE_ADDED = 2;
inline constexpr SaHpiResourceEventTypeT SAHPI_RESE_RESOURCE_REMOVED = 3;
inline constexpr SaHpiResourceEventTypeT SAHPI_RESE_RESOURCE_INACCESSIBLE = 4;
inline constexpr SaHpiResourceEventTypeT SAHPI_RESE_RESOURCE_UPDATED = 5;

typedef SaHpiUint32T SaHpiDomainEventTypeT;
inline constexpr SaHpiDomainEventTypeT SAHPI_DOMAIN_REF_ADDED = 0;
inline constexpr SaHpiDomainEventTypeT SAHPI_DOMAIN_REF_REMOVED = 1;

typedef SaHpiUint32T SaHpiSwEventTypeT;
inline constexpr SaHpiSwEventTypeT SAHPI_HPIE_AUDIT = 0;
inline constexpr SaHpiSwEventTypeT SAHPI_HPIE_STARTUP = 1;
inline constexpr SaHpiSwEventTypeT SAHPI_HPIE_OTHER = 2;

// The bits name the optional members of SaHpiSensorEventT that are filled in. With 0x03 the
// trigger reading and the threshold are valid, while the previous and current states, Oem and
// SensorSpecific are not.
typedef SaHpiUint8T SaHpiSensorOptionalDataT;
inline constexpr SaHpiSensorOptionalDataT SAHPI_SOD_TRIGGER_READING = 0x01;
inline constexpr SaHpiSensorOptionalDataT SAHPI_SOD_TRIGGER_THRESHOLD = 0x02;
inline constexpr SaHpiSensorOptionalDataT SAHPI_SOD_OEM = 0x04;
inline constexpr SaHpiSensorOptionalDataT SAHPI_SOD_PREVIOUS_STATE = 0x08;
inline constexpr SaHpiSensorOptionalDataT SAHPI_SOD_CURRENT_STATE = 0x10;
inline constexpr SaHpiSensorOptionalDataT SAHPI_SOD_SENSOR_SPECIFIC = 0x20;

typedef SaHpiUint8T SaHpiSensorEnableOptDataT;
// The same bit value as SAHPI_SOD_CURRENT_STATE, so the current state is tested alike in both
// sensor event kinds. The other bits do not carry over.
inline constexpr SaHpiSensorEnableOptDataT SAHPI_SEOD_CURRENT_STATE = 0x10;
inline constexpr SaHpiSensorEnableOptDataT SAHPI_SEOD_ALARM_STATES = 0x40;

typedef struct {
    SaHpiResourceEventTypeT ResourceEventType;
} SaHpiResourceEventT;

typedef struct {
    SaHpiDomainEventTypeT Type;
    SaHpiDomainIdT DomainId;
} SaHpiDomainEventT;

typedef struct {
    SaHpiSensorNumT SensorNum;
    SaHpiSensorTypeT SensorType;
    SaHpiEventCategoryT EventCategory;
    // True when the state in EventState has just become active, false when it has ended. The same
    // state thus produces two events that differ here, and a handler that ignores this takes an
    // ending for a new alarm.
    SaHpiBoolT Assertion;
    // The state that changed, as one bit read with EventCategory. The full set of active states is
    // in CurrentState, when its optional bit is set.
    SaHpiEventStateT EventState;
    // Check this before the members from TriggerReading to SensorSpecific. A zero there could be a
    // real value or one never filled in, and this mask is what tells them apart.
    SaHpiSensorOptionalDataT OptionalDataPresent;
    SaHpiSensorReadingT TriggerReading;
    SaHpiSensorReadingT TriggerThreshold;
    SaHpiEventStateT PreviousState;
    SaHpiEventStateT CurrentState;
    SaHpiUint32T Oem;
    SaHpiUint32T SensorSpecific;
} SaHpiSensorEventT;

typedef struct {
    SaHpiSensorNumT SensorNum;
    SaHpiSensorTypeT SensorType;
    SaHpiEventCategoryT EventCategory;
    // Sensor and event enabling are separate: a sensor can be on and readable while its events are
    // turned off.
    SaHpiBoolT SensorEnable;
    SaHpiBoolT SensorEventEnable;
    SaHpiEventStateT AssertEventMask;
    SaHpiEventStateT DeassertEventMask;
    SaHpiSensorEnableOptDataT OptionalDataPresent;
    SaHpiEventStateT CurrentState;
} SaHpiSensorEnableChangeEventT;

typedef struct {
    SaHpiHsStateT HotSwapState;
    // With the previous state the event describes a whole transition. If both states are equal,
    // something other than the state has changed, as told by CauseOfStateChange.
    SaHpiHsStateT PreviousHotSwapState;
    SaHpiHsCauseOfStateChangeT CauseOfStateChange;
} SaHpiHotSwapEventT;

typedef struct {
    SaHpiWatchdogNumT WatchdogNum;
    SaHpiWatchdogActionEventT WatchdogAction;
    SaHpiWatchdogPretimerInterruptT WatchdogPreTimerAction;
    SaHpiWatchdogTimerUseT WatchdogUse;
} SaHpiWatchdogEventT;

typedef struct {
    // The maker whose format the event follows. Compare it with AMB_MANUFACTURER_ID before reading
    // product-specific meaning into the text.
    SaHpiManufacturerIdT MId;
    SaHpiSwEventTypeT Type;
    SaHpiTextBufferT EventData;
} SaHpiHpiSwEventT;

typedef struct {
    SaHpiManufacturerIdT MId;
    SaHpiTextBufferT OemEventData;
} SaHpiOemEventT;

typedef struct {
    SaHpiTextBufferT UserEventData;
} SaHpiUserEventT;

typedef struct {
    SaHpiDimiNumT DimiNum;
    SaHpiDimiTestNumT TestNum;
    SaHpiDimiTestRunStatusT DimiTestRunStatus;
    // A 32-bit percentage, wider than SaHpiDimiTestPercentCompletedT. It is of interest while the
    // run status is RUNNING.
    SaHpiUint32T DimiTestPercentCompleted;
} SaHpiDimiEventT;

typedef struct {
    SaHpiDimiNumT DimiNum;
} SaHpiDimiUpdateEventT;

typedef struct {
    SaHpiFumiNumT FumiNum;
    SaHpiBankNumT BankNum;
    SaHpiFumiUpgradeStatusT UpgradeStatus;
} SaHpiFumiEventT;

// The member is chosen by EventType in SaHpiEventT. The union is as large as its largest member
// whatever the event, so a short hot-swap event takes the same room as one with text.
typedef union {
    SaHpiResourceEventT ResourceEvent;
    SaHpiDomainEventT DomainEvent;
    SaHpiSensorEventT SensorEvent;
    SaHpiSensorEnableChangeEventT SensorEnableChangeEvent;
    SaHpiHotSwapEventT HotSwapEvent;
    SaHpiWatchdogEventT WatchdogEvent;
    SaHpiHpiSwEventT HpiSwEvent;
    SaHpiOemEventT OemEvent;
    SaHpiUserEventT UserEvent;
    SaHpiDimiEventT DimiEvent;
    SaHpiDimiUpdateEventT DimiUpdateEvent;
    SaHpiFumiEventT FumiEvent;
} SaHpiEventUnionT;

typedef struct {
    // The resource that the event is about. The instrument itself is numbered inside the union, so
    // a sensor is identified by this member and SensorNum together.
    SaHpiResourceIdT Source;
    SaHpiEventTypeT EventType;
    // The time may be SAHPI_TIME_UNSPECIFIED or a relative one, so compare it with those limits
    // before turning it into a calendar date.
    SaHpiTimeT Timestamp;
    SaHpiSeverityT Severity;
    SaHpiEventUnionT EventDataUnion;
} SaHpiEventT;

typedef SaHpiUint32T SaHpiEvtQueueStatusT;
// Events were lost before this one because the queue was full. A client that keeps a copy of the
// system's state should read it afresh, as the events alone no longer add up.
inline constexpr SaHpiEvtQueueStatusT SAHPI_EVT_QUEUE_OVERFLOW = 0x0001;

// ---------------------------------------------------------------------------
// Domains and the domain reference table
// ---------------------------------------------------------------------------
typedef SaHpiUint32T SaHpiDomainCapabilitiesT;
inline constexpr SaHpiDomainCapabilitiesT SAHPI_DOMAIN_CAP_AUTOINSERT_READ_ONLY = 0x00000001;

typedef struct {
    SaHpiDomainIdT DomainId;
    SaHpiDomainCapabilitiesT DomainCapabilities;
    SaHpiBoolT IsPeer;
    SaHpiTextBufferT DomainTag;
    // Each of the three tables, for domain references, resources and alarms, has its own counter
    // and time. Read the counter, walk the table and read it again: an unchanged value means that
    // the copy is consistent.
    SaHpiUint32T DrtUpdateCount;
    SaHpiTimeT DrtUpdateTimestamp;
    SaHpiUint32T RptUpdateCount;
    SaHpiTimeT RptUpdateTimestamp;
    SaHpiUint32T DatUpdateCount;
    SaHpiTimeT DatUpdateTimestamp;
    SaHpiUint32T ActiveAlarms;
    SaHpiUint32T CriticalAlarms;
    SaHpiUint32T MajorAlarms;
    SaHpiUint32T MinorAlarms;
    // Limits alarms added by users; 0 stands for no fixed limit, so do not take it to mean that
    // none may be added.
    SaHpiUint32T DatUserAlarmLimit;
    SaHpiBoolT DatOverflow;
    SaHpiGuidT Guid;
} SaHpiDomainInfoT;

typedef struct {
    SaHpiEntryIdT EntryId;
    SaHpiDomainIdT DomainId;
    SaHpiBoolT IsPeer;
} SaHpiDrtEntryT;

// ---------------------------------------------------------------------------
// Event log
// ---------------------------------------------------------------------------
typedef SaHpiUint32T SaHpiEventLogOverflowActionT;
// On a full log, DROP keeps the old entries and loses new ones, while OVERWRITE gives up old ones
// for new. With OVERWRITE an entry id remembered from earlier may no longer exist.
inline constexpr SaHpiEventLogOverflowActionT SAHPI_EL_OVERFLOW_DROP = 0;
inline constexpr SaHpiEventLogOverflowActionT SAHPI_EL_OVERFLOW_OVERWRITE = 1;

typedef SaHpiUint32T SaHpiEventLogCapabilitiesT;
inline constexpr SaHpiEventLogCapabilitiesT SAHPI_EVTLOG_CAPABILITY_ENTRY_ADD = 0x00000001;
inline constexpr SaHpiEventLogCapabilitiesT SAHPI_EVTLOG_CAPABILITY_CLEAR = 0x00000002;
inline constexpr SaHpiEventLogCapabilitiesT SAHPI_EVTLOG_CAPABILITY_TIME_SET = 0x00000004;
inline constexpr SaHpiEventLogCapabilitiesT SAHPI_EVTLOG_CAPABILITY_STATE_SET = 0x00000008;
inline constexpr SaHpiEventLogCapabilitiesT SAHPI_EVTLOG_CAPABILITY_OVERFLOW_RESET = 0x00000010;

typedef SaHpiEntryIdT SaHpiEventLogEntryIdT;
// Reading a log starts at this marker to go forwards, or at SAHPI_NEWEST_ENTRY to go backwards,
// and follows the next or previous ids that come back.
inline constexpr SaHpiEventLogEntryIdT SAHPI_OLDEST_ENTRY = 0x00000000u;
inline constexpr SaHpiEventLogEntryIdT SAHPI_NEWEST_ENTRY = 0xFFFFFFFFu;
// The end marker of a log walk is 0xFFFFFFFE and not SAHPI_LAST_ENTRY. The latter equals
// SAHPI_NEWEST_ENTRY, so a loop copied from another table and ended by 0xFFFFFFFF would not stop
// here.
inline constexpr SaHpiEventLogEntryIdT SAHPI_NO_MORE_ENTRIES = 0xFFFFFFFEu;

typedef struct {
    SaHpiUint32T Entries;
    SaHpiUint32T Size;
    SaHpiUint32T UserEventMaxSize;
    SaHpiTimeT UpdateTimestamp;
    // The log's own clock, which can differ from the system's. Use it as the reference when
    // working out how old an entry is.
    SaHpiTimeT CurrentTime;
    SaHpiBoolT Enabled;
    SaHpiBoolT OverflowFlag;
    // Whether a client may clear the overflow flag; when it is zero, OverflowFlag stays as it is
    // until the implementation changes it.
    SaHpiBoolT OverflowResetable;
    SaHpiEventLogOverflowActionT OverflowAction;
} SaHpiEventLogInfoT;

typedef struct {
    SaHpiEventLogEntryIdT EntryId;
    // The time the entry was put in the log, while Event carries the time of the event itself. The
    // two can differ, and sorting by one need not give the order of the other.
    SaHpiTimeT Timestamp;
    SaHpiEventT Event;
} SaHpiEventLogEntryT;

// ---------------------------------------------------------------------------
// Layout checks: sizes that follow from the member widths above.
// ---------------------------------------------------------------------------
static_assert(sizeof(SaHpiBoolT) == 1 && sizeof(SaHpiEventStateT) == 2 && sizeof(SaHpiEventCategoryT) == 1);
static_assert(sizeof(SaHpiTimeT) == 8 && sizeof(SaErrorT) == 4 && sizeof(SaHpiFloat64T) == 8);
// The sum comes to 264. It is a multiple of the 4-byte alignment, so there is no padding at the
// end and arrays of text buffers are dense.
static_assert(sizeof(SaHpiTextBufferT) == 4 + 4 + 1 + 255);
// Data follows the length byte directly, at 4 + 4 + 1 = 9. The text is therefore not aligned and
// should be handled as bytes.
static_assert(offsetof(SaHpiTextBufferT, Data) == 9);
static_assert(sizeof(SaHpiEntityT) == 8);
static_assert(sizeof(SaHpiEntityPathT) == 128);
static_assert(sizeof(SaHpiSensorReadingUnionT) == 32);
// Type sits after three bytes of padding. For Value the check asks for correct alignment and not
// for a fixed offset, as the alignment of a 64-bit integer differs between platforms.
static_assert(offsetof(SaHpiSensorReadingT, Type) == 4 && offsetof(SaHpiSensorReadingT, Value) % alignof(SaHpiInt64T) == 0);
// 2 + 256 = 258: the alignment is 2, so nothing is added. A wider Length member would change the
// size and fail here.
static_assert(sizeof(SaHpiNameT) == 258);
static_assert(sizeof(SaHpiSensorThdDefnT) == 4);
// The two leading ids take 8 bytes and the resource info 32, which puts the entity path at offset
// 40. The check fails if padding appears between them.
static_assert(offsetof(SaHpiRptEntryT, ResourceEntity) == 8 + sizeof(SaHpiResourceInfoT));

// ---------------------------------------------------------------------------
// The maker's IANA enterprise number: the manufacturer id the system stamps on
// its own software events and OEM records, and the one it recognises in them.
// ---------------------------------------------------------------------------
inline constexpr SaHpiManufacturerIdT AMB_MANUFACTURER_ID = 42417;

// ---------------------------------------------------------------------------
// Control output-type word of the product: a control's output type with its
// units packed in, stored in SaHpiCtrlRecT::OutputType as it is.
//   bits 0-7 output type, 8-15 base units, 16-23 modifier units,
//   24-25 modifier use, 26 percentage, 27-31 base-units power of ten (signed).
// Printed output types use the low byte only.
// ---------------------------------------------------------------------------
constexpr SaHpiCtrlOutputTypeT AmbCtrlMakeOutputType(SaHpiUint32T outputType, SaHpiUint32T units1,
                                                     SaHpiUint32T units2 = 0, SaHpiUint32T modifierUse = 0,
                                                     bool percentage = false, int baseUnitsModifier = 0) {
  // Each part is masked to its field before it is shifted, so an oversized value loses its upper
  // bits and cannot spill into its neighbour: a unit code of 300 would be stored as 44. The signed
  // power of ten is cast to unsigned first, which makes -3 end in the bits 0x1D and land as
  // 0xE8000000. Its five bits cover -16 to 15, and a reader has to extend the sign again: 16 would
  // come back as -16.
  return (outputType & 0xFFu) | ((units1 & 0xFFu) << 8) | ((units2 & 0xFFu) << 16) | ((modifierUse & 0x3u) << 24) |
         (percentage ? (1u << 26) : 0u) | ((static_cast<SaHpiUint32T>(baseUnitsModifier) & 0x1Fu) << 27);
}
// The short form gives type and base unit and leaves the other fields at 0, so the result means no
// modifier unit, no percentage and a scale of ten to the power 0.
#define SAHPI_CTRL_MAKE_OUTPUT_TYPE(type, units) AmbCtrlMakeOutputType((type), (units))
// This form has no argument for the power of ten, so that field stays 0. A control with scaled
// values has to call AmbCtrlMakeOutputType itself.
#define SAHPI_CTRL_MAKE_OUTPUT_TYPE_FULL(type, units1, units2, modifierUse, percentage) \
  AmbCtrlMakeOutputType((type), (units1), (units2), (modifierUse), (percentage))
// Output type 2 stays in the low byte and unit 4 moves up by eight bits: 0x02 | 0x0400 = 0x0402.
// The function is constexpr, so these checks run at compile time and guard the bit layout of
// values already stored.
static_assert(SAHPI_CTRL_MAKE_OUTPUT_TYPE(2, 4) == 0x0402u);
// The percentage flag is bit 26, or 0x04000000, added to the 0x0402 of the line above.
static_assert(SAHPI_CTRL_MAKE_OUTPUT_TYPE_FULL(2, 4, 0, 0, true) == 0x04000402u);
// This covers the sign handling: -1 keeps five set bits, 0x1F, which become 0xF8000000 when
// shifted by 27, and output type 10 supplies the final 0x0A.
static_assert(AmbCtrlMakeOutputType(10, 0, 0, 0, false, -1) == 0xF800000Au);
