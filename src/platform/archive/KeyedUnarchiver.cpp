/*
 * Reads a keyed archive (a binary property list with "$archiver", "$top" and "$objects") back into
 * QVariants and objects of ours, and refuses damaged or oversized input with one error message.
 * unarchive checks the top dictionary, then decodeUid walks the object graph from the root UID.
 * Dictionaries with a "$class" go through decodeClassed, which picks a registered factory or a
 * built-in container, string, data, date or colour decoder by the stored class chain. While an
 * object's initWithCoder runs, its keys sit on top of the context stack, and the facade's typed
 * decoders read them from there. Every UID is decoded at most once and cached, a shared budget
 * bounds the references followed, and a depth guard bounds recursion; the first failure is the one
 * error kept.
 */
#include "platform/archive/KeyedUnarchiver.h"

#include "platform/BoundedFileRead.h"
#include "platform/archive/BinaryPropertyList.h"
#include "platform/archive/KeyedArchiveFormat.h"

#include <QColor>
#include <QDateTime>
#include <QFile>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>
#include <optional>
#include <vector>

namespace tessaly {

using namespace archive_format;
using bplist::Kind;

namespace {

QDateTime dateFromReferenceSeconds(double seconds) {
  // The 1e13-second bound keeps the millisecond count (at most about 1e16) well inside qint64, so
  // the rounding cannot overflow; NaN, infinities and larger values give an invalid date.
  if (!std::isfinite(seconds) || std::fabs(seconds) > 1e13) return {};
  return QDateTime::fromMSecsSinceEpoch(qint64(std::llround((seconds + kSecondsFrom1970To2001) * 1000.0)),
                                        Qt::UTC);
}

// Truncation toward zero that cannot overflow: out-of-range values clamp and
// NaN reads as 0.
qint64 truncatedInteger(double v) {
  // NaN has no integer, and converting it or an out-of-range double to qint64 is undefined, so
  // those cases are handled before the cast.
  if (std::isnan(v)) return 0;
  // 2^63 as a double; anything at or beyond it saturates instead of being cast.
  if (v >= 9.2233720368547758e18) return std::numeric_limits<qint64>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<qint64>::min();
  return qint64(v);
}

}  // namespace

struct KeyedUnarchiver::Impl {
  // The facade holds a pointer to this Impl, so the decode calls made inside initWithCoder read
  // the current top context and share this read's error and budget.
  Impl() : facade(this) {}

  // The keys of the object being decoded, each with the object number of
  // its value (an inline value or a UID).
  using Context = QHash<QString, quint64>;

  bplist::BinaryPlistReader reader;
  bplist::Object objects;  // "$objects"
  std::vector<std::uint8_t> state;  // per UID: 0 not read, 1 being read, 2 read
  // Results by UID, kept only for valid values; a UID read twice returns the same value, so a
  // shared object stays one object.
  QHash<quint64, QVariant> decoded;
  // Class chains by the UID of their class description, read once however many objects share the
  // class.
  QHash<quint64, QStringList> classNames;
  // Key strings by property-list object index; objects of one class usually share the same key
  // strings.
  QHash<quint64, QString> keyStrings;
  // Stack of key tables: the top is the object whose initWithCoder is running, and nested decodes
  // push above it.
  std::vector<Context> contexts;
  QString error;
  int depth = 0;
  // Decreased by spend() for every key, element and entry read; the read fails when it would go
  // below zero.
  qint64 referencesLeft = kMaxArchiveReferences;
  KeyedUnarchiver facade;  // what initWithCoder receives

  bool failed() const { return !error.isEmpty(); }
  void fail(const QString& message) {
    if (error.isEmpty()) error = message;
  }

  // Wraps the reader so that a bad index or damaged object becomes this read's error and the
  // caller only has to check the result.
  bool object(quint64 index, bplist::Object* out) {
    QString why;
    if (reader.object(index, out, &why)) return true;
    fail(why);
    return false;
  }
  // Takes `count` references from the archive's budget; false (and the
  // read fails) when the archive refers to more than it allows.
  bool spend(qint64 count) {
    // Checked before subtracting so the budget never goes negative, even for a container whose
    // count is larger than what is left.
    if (count <= referencesLeft) {
      referencesLeft -= count;
      return true;
    }
    fail(QStringLiteral("the archive refers to more than %1 objects").arg(kMaxArchiveReferences));
    return false;
  }

  // A container's i-th reference, with the reader's failure turned into this read's error.
  bool reference(const bplist::Object& container, qsizetype i, quint64* out) {
    QString why;
    if (reader.reference(container, i, out, &why)) return true;
    fail(why);
    return false;
  }

  struct DepthGuard {
    Impl* impl;
    bool ok;
    // The increment happens even when over the limit, so the destructor's decrement always
    // balances it.
    explicit DepthGuard(Impl* i) : impl(i), ok(++i->depth <= kMaxDepth) {
      if (!ok) impl->fail(QStringLiteral("the archive is nested more than %1 levels deep").arg(kMaxDepth));
    }
    ~DepthGuard() { --impl->depth; }
  };

  // The key string at object `index`, read once however often it is shared.
  std::optional<QString> keyString(quint64 index) {
    // Cached strings skip both the object lookup and the string conversion.
    auto it = keyStrings.constFind(index);
    if (it != keyStrings.constEnd()) return *it;
    bplist::Object o;
    if (!object(index, &o)) return std::nullopt;
    // Only strings may be keys; a number or UID in key position makes the whole read fail.
    if (o.kind != Kind::String) {
      fail(QStringLiteral("a key in the archive is not a string"));
      return std::nullopt;
    }
    const QString s = reader.string(o);
    keyStrings.insert(index, s);
    return s;
  }

  // A dictionary stores all its key references first, then its value references: with count 2,
  // keys are references 0 and 1 and values are 2 and 3. The whole count is charged to the budget
  // before any entry is read. A key string that appears twice keeps the later value, since
  // QHash::insert replaces.
  bool contextOf(const bplist::Object& dict, Context* out) {
    if (!spend(dict.count)) return false;
    out->reserve(dict.count);
    for (qsizetype i = 0; i < dict.count; ++i) {
      quint64 k, v;
      if (!reference(dict, i, &k) || !reference(dict, dict.count + i, &v)) return false;
      const auto key = keyString(k);
      if (!key) return false;
      out->insert(*key, v);
    }
    return true;
  }

  // The writer doubles a leading "$" on stored keys so they cannot clash with "$class" and the
  // other layout keys; the same escape is applied here to the caller's key, so "$x" is looked up
  // as "$$x".
  static QString escapedKey(const QString& key) {
    return key.startsWith(QLatin1Char('$')) ? QLatin1Char('$') + key : key;
  }

  std::optional<quint64> lookup(const QString& key) const {
    // Outside initWithCoder there is no context, and every key reads as absent.
    if (contexts.empty()) return std::nullopt;
    auto it = contexts.back().constFind(escapedKey(key));
    if (it == contexts.back().constEnd()) return std::nullopt;
    return *it;
  }

  // Turns a non-container property-list object into a QVariant; Null and the "$null" string both
  // read as nil.
  QVariant scalar(const bplist::Object& o) {
    switch (o.kind) {
      case Kind::Null: return {};
      case Kind::Bool: return o.boolean;
      // Unsigned and signed integers stay apart so that a stored unsigned value is not
      // reinterpreted as a negative one.
      case Kind::Int: return o.isUnsigned ? QVariant(o.unsignedInt) : QVariant(o.integer);
      case Kind::Real: return o.singlePrecision ? QVariant(float(o.real)) : QVariant(o.real);
      case Kind::Date: return dateFromReferenceSeconds(o.real);
      case Kind::Data: return reader.data(o);
      case Kind::String: {
        const QString s = reader.string(o);
        return s == kNull ? QVariant() : QVariant(s);
      }
      default:
        fail(QStringLiteral("unexpected value in the archive"));
        return {};
    }
  }

  // A value stored under a key: a UID to an object, or an inline value.
  QVariant valueAt(quint64 index) {
    bplist::Object o;
    if (!object(index, &o)) return {};
    if (o.kind == Kind::Uid) return decodeUid(quint64(o.integer));
    if (o.kind == Kind::Array || o.kind == Kind::Set || o.kind == Kind::Dict) {
      fail(QStringLiteral("unexpected container in an object's keys"));
      return {};
    }
    return scalar(o);
  }

  QVariant decodeUid(quint64 uid) {
    if (failed()) return {};
    // The range is checked before the nil case so an out-of-range UID is an error even when it
    // would otherwise be skipped.
    if (uid >= quint64(objects.count)) {
      fail(QStringLiteral("the archive refers to object %1 of %2").arg(uid).arg(objects.count));
      return {};
    }
    // UID 0 is the "$null" slot the writer puts first and stands for nil.
    if (uid == 0) return {};
    if (state[uid] == 2) return decoded.value(uid);
    // State 1 means this UID is still being decoded further up the stack, so reaching it again is
    // a cycle; the writer refuses cycles as well.
    if (state[uid] == 1) {
      fail(QStringLiteral("the archive's objects contain themselves (object %1)").arg(uid));
      return {};
    }
    DepthGuard guard(this);
    if (!guard.ok) return {};
    // Marked before the nested decode so any path back to this UID finds state 1.
    state[uid] = 1;
    QVariant result;
    quint64 index;
    bplist::Object o;
    if (reference(objects, qsizetype(uid), &index) && object(index, &o)) {
      // A dictionary in "$objects" is a classed object; a bare string or number there is returned
      // as a scalar.
      if (o.kind == Kind::Dict) result = decodeClassed(o);
      else if (o.kind == Kind::Array || o.kind == Kind::Set || o.kind == Kind::Uid)
        fail(QStringLiteral("object %1 of the archive has no class").arg(uid));
      else result = scalar(o);
    }
    if (failed()) return {};
    state[uid] = 2;
    // A nil result is not cached; a later visit sees state 2, and decoded.value gives an invalid
    // QVariant all the same.
    if (result.isValid()) decoded.insert(uid, result);
    return result;
  }

  // Returns the stored class name followed by its stored superclasses, or null after failing; the
  // pointer refers into classNames and is used before that hash changes again.
  const QStringList* classHierarchy(quint64 uid) {
    auto it = classNames.constFind(uid);
    if (it != classNames.constEnd()) return &*it;
    quint64 index;
    bplist::Object o;
    if (uid >= quint64(objects.count)) {
      fail(QStringLiteral("the archive refers to class %1 of %2 objects").arg(uid).arg(objects.count));
      return nullptr;
    }
    if (!reference(objects, qsizetype(uid), &index) || !object(index, &o)) return nullptr;
    Context ctx;
    if (o.kind != Kind::Dict || !contextOf(o, &ctx)) {
      fail(QStringLiteral("damaged class description in the archive"));
      return nullptr;
    }
    QStringList names;
    bplist::Object item;
    // A missing "$classname" looks up index ~0 rather than the default 0, so it is not read as the
    // object at index 0.
    if (!object(ctx.value(kClassName, ~quint64(0)), &item) || item.kind != Kind::String) {
      fail(QStringLiteral("damaged class description in the archive"));
      return nullptr;
    }
    names.append(reader.string(item));
    if (ctx.contains(kClasses)) {
      bplist::Object list;
      if (!object(ctx.value(kClasses), &list)) return nullptr;
      if (list.kind == Kind::Array) {
        // The cap counts the class name itself, so at most kMaxClassChain names are kept, and a
        // long crafted chain stops early.
        for (qsizetype i = 0; i < list.count && names.size() < kMaxClassChain; ++i) {
          quint64 r;
          if (!reference(list, i, &r) || !object(r, &item)) return nullptr;
          // Entries that are not strings are skipped rather than failing the read.
          if (item.kind != Kind::String) continue;
          const QString name = reader.string(item);
          // Duplicates are dropped and NSObject is left out, since no decoder here handles it.
          if (!names.contains(name) && name != kNSObjectClass) names.append(name);
        }
      }
    }
    // A failed read returns before this line and caches nothing.
    return &*classNames.insert(uid, names);
  }

  // Decodes one classed object: reads its keys, resolves "$class" to a chain, and tries each name
  // in order until one is registered or built in.
  QVariant decodeClassed(const bplist::Object& dict) {
    Context ctx;
    if (!contextOf(dict, &ctx)) return {};
    bplist::Object classRef;
    // "$class" must hold a UID naming the class description; any other form fails the read.
    if (!ctx.contains(kClass) || !object(ctx.value(kClass), &classRef) || classRef.kind != Kind::Uid) {
      fail(QStringLiteral("an object in the archive has no class"));
      return {};
    }
    const QStringList* names = classHierarchy(quint64(classRef.integer));
    if (!names) return {};
    // The stored class first, then its superclasses as stored: a class we
    // do not know may still be read as the nearest one we do.
    for (const QString& name : *names) {
      // A registered factory wins over a built-in decoder for the same name; the context is moved
      // because it becomes the new object's key table.
      if (auto factory = ClassRegistry::shared().factoryFor(name)) return decodeCoding(factory, name, std::move(ctx));
      std::optional<QVariant> builtin = decodeBuiltin(name, ctx);
      // decodeBuiltin returns an engaged but invalid value when it fails, so the error is checked
      // before the result.
      if (failed()) return {};
      if (builtin) return *builtin;
    }
    fail(QStringLiteral("the archive holds an object of unknown class %1").arg(names->value(0)));
    return {};
  }

  // Makes an empty object with the factory and lets it read its own keys through the facade.
  QVariant decodeCoding(const ClassRegistry::Factory& factory, const QString& name, Context ctx) {
    CodingPtr obj = factory();
    if (!obj) {
      fail(QStringLiteral("cannot make an object of class %1").arg(name));
      return {};
    }
    // The context must be on top while initWithCoder runs, and it is popped on every path,
    // including an exception, so outer objects see their own keys again.
    contexts.push_back(std::move(ctx));
    bool ok = false;
    try {
      ok = obj->initWithCoder(facade);
    } catch (const std::exception& e) {
      fail(QStringLiteral("cannot read an object of class %1: %2").arg(name, QString::fromUtf8(e.what())));
    }
    contexts.pop_back();
    // A false return with no message of its own still fails the read; fail() keeps any message set
    // earlier.
    if (!ok) fail(QStringLiteral("cannot read an object of class %1").arg(name));
    if (failed()) return {};
    return QVariant::fromValue(obj);
  }

  // Elements of "NS.objects" (or of the older numbered keys "NS.object.0", ...).
  std::optional<QVariantList> elements(const Context& ctx, QLatin1StringView arrayKey, QLatin1StringView numberedKey) {
    // The array form wins when present; otherwise numbered keys are read from 0 until the first
    // gap, so "NS.object.0" and "NS.object.1" without "NS.object.2" give two elements.
    QVariantList out;
    if (ctx.contains(arrayKey)) {
      bplist::Object list;
      if (!object(ctx.value(arrayKey), &list)) return std::nullopt;
      if (list.kind != Kind::Array && list.kind != Kind::Set) {
        fail(QStringLiteral("damaged %1 in the archive").arg(arrayKey));
        return std::nullopt;
      }
      // Charged before any element is read, so a huge array is refused before its elements are
      // decoded.
      if (!spend(list.count)) return std::nullopt;
      out.reserve(list.count);
      for (qsizetype i = 0; i < list.count; ++i) {
        quint64 r;
        if (!reference(list, i, &r)) return std::nullopt;
        out.append(valueAt(r));
        if (failed()) return std::nullopt;
      }
      return out;
    }
    for (qsizetype i = 0;; ++i) {
      auto it = ctx.constFind(numberedKey + QString::number(i));
      if (it == ctx.constEnd()) break;
      // One reference per numbered key, since there is no count to charge up front.
      if (!spend(1)) return std::nullopt;
      out.append(valueAt(*it));
      if (failed()) return std::nullopt;
    }
    return out;
  }

  // Returns nullopt only for names it does not handle, letting decodeClassed try the next
  // superclass; for handled names it returns a value, which is invalid on failure.
  std::optional<QVariant> decodeBuiltin(const QString& name, const Context& ctx) {
    if (name == QLatin1String("NSArray") || name == QLatin1String("NSMutableArray") || name == QLatin1String("NSSet") ||
        name == QLatin1String("NSMutableSet") || name == QLatin1String("NSOrderedSet") ||
        name == QLatin1String("NSMutableOrderedSet")) {
      auto list = elements(ctx, kNSObjects, QLatin1StringView("NS.object."));
      // Sets and ordered sets read as lists in stored order.
      return list ? std::optional<QVariant>(*list) : std::optional<QVariant>(QVariant());
    }
    if (name == QLatin1String("NSDictionary") || name == QLatin1String("NSMutableDictionary")) {
      auto keys = elements(ctx, kNSKeys, QLatin1StringView("NS.key."));
      // Values are only read when the keys were read, so a failure in the keys is not followed by
      // more work.
      auto values = keys ? elements(ctx, kNSObjects, QLatin1StringView("NS.object.")) : std::nullopt;
      if (!keys || !values) return QVariant();
      if (keys->size() != values->size()) {
        fail(QStringLiteral("a dictionary in the archive has %1 keys and %2 values").arg(keys->size()).arg(values->size()));
        return QVariant();
      }
      QVariantMap map;
      for (qsizetype i = 0; i < keys->size(); ++i) {
        const QVariant& k = keys->at(i);
        const int t = k.metaType().id();
        // Strings and numbers are accepted as keys and stored by their text form; a later
        // duplicate key replaces the earlier value.
        if (t != QMetaType::QString && t != QMetaType::LongLong && t != QMetaType::ULongLong && t != QMetaType::Double &&
            t != QMetaType::Float) {
          fail(QStringLiteral("a dictionary in the archive has a key that is not a string"));
          return QVariant();
        }
        map.insert(k.toString(), values->at(i));
      }
      return QVariant(map);
    }
    if (name == QLatin1String("NSString") || name == QLatin1String("NSMutableString")) {
      // "NS.string" is tried first; otherwise "NS.bytes" is read as UTF-8 text.
      if (ctx.contains(kNSString)) {
        const QVariant v = valueAt(ctx.value(kNSString));
        if (v.metaType().id() == QMetaType::QString) return v;
      } else if (ctx.contains(kNSBytes)) {
        const QVariant v = valueAt(ctx.value(kNSBytes));
        if (v.metaType().id() == QMetaType::QByteArray) return QVariant(QString::fromUtf8(v.toByteArray()));
      }
      // Keeps an earlier, more specific error when a nested read already failed.
      if (!failed()) fail(QStringLiteral("damaged string in the archive"));
      return QVariant();
    }
    if (name == QLatin1String("NSData") || name == QLatin1String("NSMutableData")) {
      const QVariant v = ctx.contains(kNSData) ? valueAt(ctx.value(kNSData))
                         : ctx.contains(kNSBytes) ? valueAt(ctx.value(kNSBytes)) : QVariant();
      if (v.metaType().id() == QMetaType::QByteArray) return v;
      if (!failed()) fail(QStringLiteral("damaged data in the archive"));
      return QVariant();
    }
    if (name == QLatin1String("NSDate")) {
      const QVariant v = ctx.contains(kNSTime) ? valueAt(ctx.value(kNSTime)) : QVariant();
      bool ok = false;
      const double seconds = v.toDouble(&ok);
      const QDateTime date = ok ? dateFromReferenceSeconds(seconds) : QDateTime();
      if (date.isValid()) return QVariant(date);
      if (!failed()) fail(QStringLiteral("damaged date in the archive"));
      return QVariant();
    }
    if (name == QLatin1String("NSColor")) return decodeColor(ctx);
    // NSNull decodes as nil but counts as handled, so no superclass is tried.
    if (name == QLatin1String("NSNull")) return QVariant();
    return std::nullopt;
  }

  // Parses the text components of a colour, such as "0.5 0.25 1" followed by a NUL (the writer's
  // form), into {0.5, 0.25, 1}. Text after the first NUL is ignored, each number is clamped to
  // 0..1 and a non-finite one reads as 0. Any part that is not a number, more than eight numbers,
  // or none at all gives nullopt.
  std::optional<std::vector<double>> components(const Context& ctx, QLatin1StringView key) {
    if (!ctx.contains(key)) return std::nullopt;
    const QVariant v = valueAt(ctx.value(key));
    if (v.metaType().id() != QMetaType::QByteArray && v.metaType().id() != QMetaType::QString) return std::nullopt;
    QByteArray text = v.metaType().id() == QMetaType::QString ? v.toString().toLatin1() : v.toByteArray();
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0) text.truncate(nul);
    std::vector<double> out;
    for (const QByteArray& part : text.simplified().split(' ')) {
      if (part.isEmpty()) continue;
      bool ok = false;
      const double c = part.toDouble(&ok);
      if (!ok || out.size() >= 8) return std::nullopt;
      out.push_back(std::isfinite(c) ? std::clamp(c, 0.0, 1.0) : 0.0);
    }
    if (out.empty()) return std::nullopt;
    return out;
  }

  QVariant decodeColor(const Context& ctx) {
    // A missing alpha component reads as opaque.
    auto alphaAt = [](const std::vector<double>& c, size_t i) { return c.size() > i ? c[i] : 1.0; };
    auto fromRgb = [&](const std::vector<double>& c) -> std::optional<QColor> {
      if (c.size() < 3) return std::nullopt;
      return QColor::fromRgbF(float(c[0]), float(c[1]), float(c[2]), float(alphaAt(c, 3)));
    };
    auto fromWhite = [&](const std::vector<double>& c) -> std::optional<QColor> {
      // components() never returns an empty list, so c[0] exists.
      return QColor::fromRgbF(float(c[0]), float(c[0]), float(c[0]), float(alphaAt(c, 1)));
    };
    auto fromCmyk = [&](const std::vector<double>& c) -> std::optional<QColor> {
      if (c.size() < 4) return std::nullopt;
      // CMYK needs four components and is converted to RGB so every decoded colour has the same
      // spec.
      return QColor::fromCmykF(float(c[0]), float(c[1]), float(c[2]), float(c[3]), float(alphaAt(c, 4))).toRgb();
    };
    qint64 space = -1;
    // A missing colour space leaves -1, which takes the default order with RGB first.
    if (ctx.contains(kNSColorSpace)) space = valueAt(ctx.value(kNSColorSpace)).toLongLong();
    if (failed()) return {};

    // The colour space says which key holds the components; the others are
    // tried after it, since versions of the original store several forms.
    std::vector<int> order;  // 0 RGB, 1 white, 2 CMYK, 3 nested colour, 4 generic components
    // Space 1 or 2 tries "NSRGB" first, the form the writer stores with space 1; for example space
    // 3 with "NSWhite" "0.5" tries the white form first and gives a grey of 0.5, opaque.
    if (space == 1 || space == 2) order = {0, 1, 2, 4, 3};
    else if (space == 3 || space == 4) order = {1, 0, 2, 4, 3};
    else if (space == 5) order = {2, 0, 1, 4, 3};
    else if (space == 6) order = {3, 0, 1, 2, 4};
    else order = {0, 1, 2, 4, 3};
    for (int form : order) {
      std::optional<QColor> color;
      if (form == 0) {
        if (auto c = components(ctx, kNSRGB)) color = fromRgb(*c);
      } else if (form == 1) {
        if (auto c = components(ctx, kNSWhite)) color = fromWhite(*c);
      } else if (form == 2) {
        if (auto c = components(ctx, kNSCMYK)) color = fromCmyk(*c);
      } else if (form == 4) {
        if (auto c = components(ctx, kNSComponents)) {
          // The count picks the form: one or two numbers are white with optional alpha, three or
          // four are RGB, five or more are CMYK.
          if (c->size() <= 2) color = fromWhite(*c);
          else if (c->size() <= 4) color = fromRgb(*c);
          else color = fromCmyk(*c);
        }
      } else if (ctx.contains(kNSColor)) {
        const QVariant nested = valueAt(ctx.value(kNSColor));
        // A nested colour is only taken when it decoded to a QColor; anything else moves on to the
        // next form.
        if (nested.metaType().id() == QMetaType::QColor) color = nested.value<QColor>();
      }
      // A failed nested read stops here instead of trying the remaining forms.
      if (failed()) return {};
      if (color) return QVariant(*color);
    }
    fail(QStringLiteral("a colour in the archive has no components"));
    return {};
  }

  // Numbers stored under a key, for the typed decoders.
  std::optional<QVariant> number(const QString& key, const char* what) {
    // An absent key is not an error: the typed decoders return their zero value for it.
    const auto ref = lookup(key);
    if (!ref || failed()) return std::nullopt;
    const QVariant v = valueAt(*ref);
    if (failed() || !v.isValid()) return std::nullopt;
    // Only boolean and numeric values are accepted; a string or object under the key fails the
    // whole read.
    switch (v.metaType().id()) {
      case QMetaType::Bool:
      case QMetaType::LongLong:
      case QMetaType::ULongLong:
      case QMetaType::Float:
      case QMetaType::Double:
        return v;
      default:
        fail(QStringLiteral("the value for key \"%1\" is not %2").arg(key, QLatin1String(what)));
        return std::nullopt;
    }
  }

  // The size and format checks run before the parser so oversized or non-binary data is refused
  // without parsing.
  QVariant unarchive(const QByteArray& data) {
    if (data.size() > kMaxArchiveFileSize) {
      fail(QStringLiteral("the archive is larger than %1 MB").arg(kMaxArchiveFileSize / (1024 * 1024)));
      return {};
    }
    if (!bplist::BinaryPlistReader::looksBinary(data)) {
      fail(QStringLiteral("not a keyed archive"));
      return {};
    }
    QString why;
    if (!reader.open(data, &why)) {
      fail(why);
      return {};
    }
    bplist::Object top;
    Context topKeys;
    if (!object(reader.topObject(), &top)) return {};
    // Any error from reading the top dictionary's keys is replaced by one message, so damaged or
    // foreign files all report the same reason.
    if (top.kind != Kind::Dict || !contextOf(top, &topKeys) || !topKeys.contains(kObjects) || !topKeys.contains(kTop)) {
      error.clear();
      fail(QStringLiteral("not a keyed archive"));
      return {};
    }
    // "$archiver" is optional, but when present it must name the expected archiver.
    if (topKeys.contains(kArchiver)) {
      bplist::Object name;
      if (!object(topKeys.value(kArchiver), &name)) return {};
      if (name.kind != Kind::String || reader.string(name) != kArchiverName) {
        fail(QStringLiteral("not a keyed archive"));
        return {};
      }
    }
    bplist::Object rootDict;
    Context rootKeys;
    if (!object(topKeys.value(kObjects), &objects) || !object(topKeys.value(kTop), &rootDict)) return {};
    if (objects.kind != Kind::Array || rootDict.kind != Kind::Dict || !contextOf(rootDict, &rootKeys) ||
        !rootKeys.contains(kRoot)) {
      fail(QStringLiteral("not a keyed archive"));
      return {};
    }
    bplist::Object rootUid;
    if (!object(rootKeys.value(kRoot), &rootUid)) return {};
    if (rootUid.kind != Kind::Uid) {
      fail(QStringLiteral("not a keyed archive"));
      return {};
    }
    // One state per entry of "$objects", sized before the first decodeUid indexes it.
    state.assign(size_t(objects.count), 0);
    const QVariant root = decodeUid(quint64(rootUid.integer));
    if (failed()) return {};
    return root;
  }
};

// The facade does not own its Impl; the Impl that contains it outlives it.
KeyedUnarchiver::KeyedUnarchiver(Impl* impl) : impl_(impl) {}
KeyedUnarchiver::~KeyedUnarchiver() = default;

// Checks only the keys of the object whose initWithCoder is running, with the same "$" escaping as
// the decoders.
bool KeyedUnarchiver::containsValueForKey(const QString& key) const { return impl_->lookup(key).has_value(); }

QVariant KeyedUnarchiver::decodeObject(const QString& key) {
  const auto ref = impl_->lookup(key);
  // Once the read has failed, no further values are decoded.
  if (!ref || impl_->failed()) return {};
  return impl_->valueAt(*ref);
}

CodingPtr KeyedUnarchiver::decodeCodingObject(const QString& key) {
  const QVariant v = decodeObject(key);
  // Null when the key is absent, nil, or holds a value that is not an object of ours.
  return v.metaType() == QMetaType::fromType<CodingPtr>() ? v.value<CodingPtr>() : nullptr;
}

bool KeyedUnarchiver::decodeBool(const QString& key) {
  const auto v = impl_->number(key, "a boolean");
  // Any non-zero number reads as true; an absent key reads as false.
  return v ? v->toDouble() != 0.0 : false;
}

qint64 KeyedUnarchiver::decodeInt(const QString& key) {
  const auto v = impl_->number(key, "a number");
  if (!v) return 0;
  const int t = v->metaType().id();
  // A real is truncated toward zero with clamping, so 2.9 gives 2 and -2.9 gives -2.
  if (t == QMetaType::Float || t == QMetaType::Double) return truncatedInteger(v->toDouble());
  if (t == QMetaType::ULongLong) return std::numeric_limits<qint64>::max();
  return v->toLongLong();
}

float KeyedUnarchiver::decodeFloat(const QString& key) {
  // A stored double beyond float's range becomes an infinity of its sign,
  // which is what the conversion would give but is not guaranteed to.
  const double v = decodeDouble(key);
  if (v > double(std::numeric_limits<float>::max())) return std::numeric_limits<float>::infinity();
  if (v < -double(std::numeric_limits<float>::max())) return -std::numeric_limits<float>::infinity();
  return float(v);
}

double KeyedUnarchiver::decodeDouble(const QString& key) {
  const auto v = impl_->number(key, "a number");
  if (!v) return 0.0;
  // Widened through toFloat so the value is exactly the stored float.
  if (v->metaType().id() == QMetaType::Float) return double(v->toFloat());
  return v->toDouble();
}

void KeyedUnarchiver::fail(const QString& message) { impl_->fail(message); }

QVariant KeyedUnarchiver::unarchiveData(const QByteArray& data, QString* error) {
  // A fresh Impl for each call, so no state carries over between archives and each call may run on
  // its own thread.
  Impl impl;
  QVariant result = impl.unarchive(data);
  // Copied even when empty, so a caller's stale message is cleared on success.
  if (error) *error = impl.error;
  return impl.failed() ? QVariant() : result;
}

QVariant KeyedUnarchiver::unarchiveFile(const QString& path, QString* error) {
  QByteArray data;
  QString reason;
  // The size limit is applied while reading, so a huge file is refused before it is loaded whole.
  switch (readFileWithin(path, kMaxArchiveFileSize, &data, &reason)) {
    case BoundedReadResult::Ok:
      break;
    case BoundedReadResult::TooLarge:
      if (error)
        *error = QStringLiteral("Could not read \"%1\": the file is larger than %2 MB")
                     .arg(path)
                     .arg(kMaxArchiveFileSize / (1024 * 1024));
      return {};
    case BoundedReadResult::CannotOpen:
    case BoundedReadResult::ReadFailed:
      if (error) *error = QStringLiteral("Could not read \"%1\": %2").arg(path, reason);
      return {};
  }
  QString why;
  QVariant result = unarchiveData(data, &why);
  // Decoding errors are prefixed with the path, matching the read errors above.
  if (!why.isEmpty()) {
    if (error) *error = QStringLiteral("Could not read \"%1\": %2").arg(path, why);
    return {};
  }
  if (error) error->clear();
  return result;
}

CodingPtr KeyedUnarchiver::unarchiveObjectWithFile(const QString& path, QString* error) {
  QString why;
  const QVariant v = unarchiveFile(path, &why);
  if (!why.isEmpty()) {
    if (error) *error = why;
    return nullptr;
  }
  // The root must be a non-null object of ours; a plain list, map or scalar root is refused with
  // its own message.
  if (v.metaType() != QMetaType::fromType<CodingPtr>() || !v.value<CodingPtr>()) {
    if (error) *error = QStringLiteral("Could not read \"%1\": the archive holds no object of ours").arg(path);
    return nullptr;
  }
  if (error) error->clear();
  return v.value<CodingPtr>();
}

}  // namespace tessaly
