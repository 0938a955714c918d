#pragma once
// Names fixed by the keyed-archive layout, shared by the archiver and the
// unarchiver. These are the original platform's spellings: files written by
// either side must read on the other.

#include <QLatin1StringView>

namespace tessaly::archive_format {

inline constexpr QLatin1StringView kArchiver{"$archiver"};
inline constexpr QLatin1StringView kArchiverName{"NSKeyedArchiver"};
inline constexpr QLatin1StringView kVersion{"$version"};
inline constexpr qint64 kVersionNumber = 100000;
inline constexpr QLatin1StringView kTop{"$top"};
inline constexpr QLatin1StringView kRoot{"root"};
inline constexpr QLatin1StringView kObjects{"$objects"};
inline constexpr QLatin1StringView kNull{"$null"};
inline constexpr QLatin1StringView kClass{"$class"};
inline constexpr QLatin1StringView kClassName{"$classname"};
inline constexpr QLatin1StringView kClasses{"$classes"};

// Keys of the container and value classes.
inline constexpr QLatin1StringView kNSObjects{"NS.objects"};
inline constexpr QLatin1StringView kNSKeys{"NS.keys"};
inline constexpr QLatin1StringView kNSString{"NS.string"};
inline constexpr QLatin1StringView kNSBytes{"NS.bytes"};
inline constexpr QLatin1StringView kNSData{"NS.data"};
inline constexpr QLatin1StringView kNSTime{"NS.time"};
inline constexpr QLatin1StringView kNSColorSpace{"NSColorSpace"};
inline constexpr QLatin1StringView kNSRGB{"NSRGB"};
inline constexpr QLatin1StringView kNSWhite{"NSWhite"};
inline constexpr QLatin1StringView kNSCMYK{"NSCMYK"};
inline constexpr QLatin1StringView kNSComponents{"NSComponents"};
inline constexpr QLatin1StringView kNSColor{"NSColor"};

// Class names.
inline constexpr QLatin1StringView kNSObjectClass{"NSObject"};
inline constexpr QLatin1StringView kNSArrayClass{"NSArray"};
inline constexpr QLatin1StringView kNSMutableArrayClass{"NSMutableArray"};
inline constexpr QLatin1StringView kNSDictionaryClass{"NSDictionary"};
inline constexpr QLatin1StringView kNSMutableDictionaryClass{"NSMutableDictionary"};
inline constexpr QLatin1StringView kNSDateClass{"NSDate"};
inline constexpr QLatin1StringView kNSColorClass{"NSColor"};

// Nesting deeper than this is refused when writing and when reading, so that
// whatever we write we can read back, and a hostile file cannot exhaust the
// stack.
inline constexpr int kMaxDepth = 256;

// Names of a stored class chain ("$classes") that are looked at; real chains
// are a handful long, and a crafted one of a million names must not make
// every object of its class walk them all.
inline constexpr int kMaxClassChain = 64;

// References a reader follows in one archive, over all its containers
// (array and set elements, dictionary entries, the keys of every object).
// Shared objects are decoded once, so this bounds the work of a read by
// what the file holds, not by how often it repeats itself: a 64 MiB list
// repeating one reference 64 million times is refused before it is
// expanded. A project of 10,000 captioned slides (the most a
// project may hold) follows about 0.55 million.
inline constexpr qint64 kMaxArchiveReferences = 4'000'000;

// Largest archive file read (project archives are a few megabytes at most).
inline constexpr qint64 kMaxArchiveFileSize = 64 * 1024 * 1024;

// Seconds from 1970-01-01 to 2001-01-01 UTC, the reference date of stored dates.
inline constexpr double kSecondsFrom1970To2001 = 978307200.0;

}  // namespace tessaly::archive_format
