/*
 * Holds the string constants the regular-expression layer writes into errors and exceptions: the
 * error domain, the ICU exception name, the keys of the user-information maps, the exception
 * names, and the reason, description and failure-reason texts. Each is a QLatin1StringView,
 * converted to QString where it is used as a map key or message. Texts with %1, %2 and so on are
 * filled with QString::arg in numbered order.
 */
#pragma once
// Names and texts of the regular-expression layer: the error domain, the
// exception names, the user-information keys and the messages, spelled as
// callers and logs expect them.

#include <QLatin1StringView>

namespace tessaly {

// The domain of every Error built here, both for compile failures and for ICU failures during
// enumeration.
inline constexpr QLatin1StringView RGXICURegexErrorDomain{"RGXICURegexErrorDomain"};
// Name of the exception perform() throws for an ICU failure during matching, with kIcuError as its
// reason.
inline constexpr QLatin1StringView RGXICURegexException{"RGXICURegexException"};

// Holds the pattern text; baseInfo writes "<NULL regex>" here when no pattern was given.
inline constexpr QLatin1StringView RGXICURegexRegexErrorKey{"RGXICURegexRegex"};
inline constexpr QLatin1StringView RGXICURegexRegexOptionsErrorKey{"RGXICURegexRegexOptions"};
inline constexpr QLatin1StringView RGXICURegexErrorCodeErrorKey{"RGXICURegexErrorCode"};
inline constexpr QLatin1StringView RGXICURegexErrorNameErrorKey{"RGXICURegexErrorName"};
inline constexpr QLatin1StringView RGXICURegexSubjectStringErrorKey{"RGXICURegexSubjectString"};
// A two-item list, location then length, of the range as the caller passed it, before ToEnd is
// resolved.
inline constexpr QLatin1StringView RGXICURegexSubjectRangeErrorKey{"RGXICURegexSubjectRange"};
inline constexpr QLatin1StringView RGXICURegexReplacementStringErrorKey{"RGXICURegexReplacementString"};
inline constexpr QLatin1StringView RGXICURegexReplacedStringErrorKey{"RGXICURegexReplacedString"};
// An enumeration error stores -1 here when a replace callback was given.
inline constexpr QLatin1StringView RGXICURegexReplacedCountErrorKey{"RGXICURegexReplacedCount"};
inline constexpr QLatin1StringView RGXICURegexEnumerationOptionsErrorKey{"RGXICURegexEnumerationOptions"};
// Line and offset, with the two context keys below, appear only when ICU reported a position for a
// compile error.
inline constexpr QLatin1StringView RGXICURegexLineErrorKey{"RGXICURegexLine"};
inline constexpr QLatin1StringView RGXICURegexOffsetErrorKey{"RGXICURegexOffset"};
inline constexpr QLatin1StringView RGXICURegexPreContextErrorKey{"RGXICURegexPreContext"};
inline constexpr QLatin1StringView RGXICURegexPostContextErrorKey{"RGXICURegexPostContext"};

namespace regex_text {

// Exception names.
inline constexpr QLatin1StringView kInvalidArgumentException{"NSInvalidArgumentException"};
// Thrown when the replaced text would reach INT_MAX even though the inputs passed the earlier size
// check.
inline constexpr QLatin1StringView kInternalInconsistencyException{"NSInternalInconsistencyException"};
// Used both for bad ranges and for the too-long limits on pattern, subject and replacement.
inline constexpr QLatin1StringView kRangeException{"NSRangeException"};

// Exception reasons (each raised as "*** <kind>[<class> <operation>]: <reason>").
inline constexpr QLatin1StringView kRegexNull{"The regular expression argument is NULL."};
inline constexpr QLatin1StringView kReplacementNull{"The replacement string argument is NULL."};
inline constexpr QLatin1StringView kKeysNull{"The keys argument is NULL."};
inline constexpr QLatin1StringView kCapturesNull{"The captures argument is NULL."};
inline constexpr QLatin1StringView kRangeOutOfBounds{"Range or index out of bounds."};
inline constexpr QLatin1StringView kStringTooLong{"String length exceeds INT_MAX."};
inline constexpr QLatin1StringView kRegexTooLong{"Regex string length exceeds INT_MAX"};
// Raised when the replacement, or half the subject plus twice the replacement, reaches INT_MAX.
inline constexpr QLatin1StringView kReplacementTooLong{"Replacement string length exceeds INT_MAX."};
inline constexpr QLatin1StringView kReplacedTooLong{"Replaced string length exceeds INT_MAX."};
inline constexpr QLatin1StringView kCaptureInvalid{"The capture argument is not valid."};
// %1 is the 1-based key index, %2 the number of keys.
inline constexpr QLatin1StringView kCaptureKeyNull{"The capture key (key %1 of %2) is NULL."};
// %1 is the capture number, %2 the 1-based key index, %3 the number of keys and %4 the key.
inline constexpr QLatin1StringView kCaptureForKeyInvalid{"The capture argument %1 (capture %2 of %3) for key '%4' is not valid."};
// Used for an unknown enumeration flag and for CapturedStringsNotRequired combined with
// FastCapturedStringsXXX.
inline constexpr QLatin1StringView kEnumerationOptionsInvalid{"The RGXRegexEnumerationOptions argument is not valid."};
// %1 is the numeric ICU status, %2 its name from u_errorName.
inline constexpr QLatin1StringView kIcuError{"ICU regular expression error #%1, %2."};

// Error descriptions and failure reasons.
inline constexpr QLatin1StringView kCompileErrorDescription{"There was an error compiling the regular expression."};
inline constexpr QLatin1StringView kUnexpectedIcuErrorDescription{"The ICU library returned an unexpected error."};
// Description of an Error from a failed enumeration; kFailureReason then names the ICU status.
inline constexpr QLatin1StringView kEnumerationErrorDescription{"An unexpected error occurred."};
// %1 is the error name, %2 the line, %3 the column, %4 the text before and %5 the text after the
// error point.
inline constexpr QLatin1StringView kFailureReasonAt{"The error %1 occurred at line %2, column %3: %4<<HERE>>%5"};
inline constexpr QLatin1StringView kFailureReason{"The error %1 occurred."};

}  // namespace regex_text
}  // namespace tessaly
