#include "platform/json/json.h"
#include "platform/json/json_stream.h"

#include "platform/text/ascii.h"

#include <array>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <tuple>

namespace pdv::platform::json {

namespace {

using text::trimBlanks;

inline bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

[[noreturn]] void notANumber(std::string_view text) {
    throw ConversionError("\"" + std::string(text) + "\" não é um valor numérico válido");
}

// Text to double: blanks around allowed, "." decimal separator, optional sign and exponent.
double textToNumber(std::string_view text) {
    std::string_view t = trimBlanks(text);
    if (t.empty()) notANumber(text);
    std::string_view digits = t;
    if (digits.front() == '+') digits.remove_prefix(1);
    // One sign at most, then a digit or the decimal point: from_chars alone would take "+-1", "nan" and
    // "inf".
    std::string_view body = (t.front() == '-' || t.front() == '+') ? t.substr(1) : t;
    if (body.empty() || !(isDigit(body.front()) || body.front() == '.')) notANumber(text);
    double d = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), d);
    if (ec != std::errc() || ptr != digits.data() + digits.size()) notANumber(text);
    return d;
}

int64_t truncateToInt64(double d) {
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) {
        throw ConversionError("valor numérico fora do intervalo de inteiros");
    }
    return static_cast<int64_t>(d);
}

const Object& emptyObject() {
    static const Object o;
    return o;
}
const Array& emptyArray() {
    static const Array a;
    return a;
}
const Value& nullValue() {
    static const Value v;
    return v;
}

}  // namespace

bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept {
    return text::equalsIgnoreCase(a, b);
}

// ---------------------------------------------------------------------------------------------
// Value

Value::Value(unsigned long i) : Value(static_cast<unsigned long long>(i)) {}

Value::Value(unsigned long long i) {
    if (i <= static_cast<unsigned long long>(std::numeric_limits<int64_t>::max())) {
        type_ = Type::Integer;
        u_.i = static_cast<int64_t>(i);
    } else {
        type_ = Type::Number;
        u_.d = static_cast<double>(i);
    }
}

Value::Value(const char* s) : Value(std::string(s ? s : "")) {}

Value::Value(std::string s) : type_(Type::String) {
    new (&u_.s) std::string(std::move(s));
}

Value::Value(std::string_view s) : type_(Type::String) {
    new (&u_.s) std::string(s);
}

void Value::assignText(std::string_view s) {
    if (type_ == Type::String) {
        u_.s.assign(s.data(), s.size());
        return;
    }
    destroy();
    new (&u_.s) std::string(s);
    type_ = Type::String;
    implicit_ = false;
}

Value::Value(Object o) : type_(Type::Object) {
    u_.o = new Object(std::move(o));
}

Value::Value(Array a) : type_(Type::Array) {
    u_.a = new Array(std::move(a));
}

Value::Value(const Value& other) : type_(Type::Null) {
    copyFrom(other);
}

Value& Value::operator=(const Value& other) {
    if (this != &other) {
        Value tmp(other);
        destroy();
        moveFrom(std::move(tmp));
    }
    return *this;
}

Value& Value::operator=(Value&& other) noexcept {
    if (this == &other) return *this;
    if (type_ != Type::Object && type_ != Type::Array) {
        // Nothing lives inside a scalar or a text: other is taken over in place.
        destroy();
        moveFrom(std::move(other));
        return *this;
    }
    // other may live inside this value (v = std::move(v["child"])): take it out before destroying.
    Value tmp(std::move(other));
    destroy();
    moveFrom(std::move(tmp));
    return *this;
}

void Value::destroy() noexcept {
    switch (type_) {
        case Type::String:
            u_.s.~basic_string();
            break;
        case Type::Object:
            delete u_.o;
            break;
        case Type::Array:
            delete u_.a;
            break;
        default:
            break;
    }
    type_ = Type::Null;
    implicit_ = false;
    u_.i = 0;
}

void Value::copyFrom(const Value& other) {
    switch (other.type_) {
        case Type::Null:
        case Type::Boolean:
        case Type::Integer:
        case Type::Number:
            copyScalar(other);
            break;
        case Type::String:
            new (&u_.s) std::string(other.u_.s);
            break;
        case Type::Object:
            u_.o = new Object(*other.u_.o);
            break;
        case Type::Array:
            u_.a = new Array(*other.u_.a);
            break;
    }
    type_ = other.type_;
    implicit_ = other.implicit_;
}

void Value::moveFrom(Value&& other) noexcept {
    switch (other.type_) {
        case Type::Null:
        case Type::Boolean:
        case Type::Integer:
        case Type::Number:
            copyScalar(other);
            break;
        case Type::String:
            new (&u_.s) std::string(std::move(other.u_.s));
            other.u_.s.~basic_string();
            break;
        case Type::Object:
            u_.o = other.u_.o;
            break;
        case Type::Array:
            u_.a = other.u_.a;
            break;
    }
    type_ = other.type_;
    implicit_ = other.implicit_;
    other.type_ = Type::Null;
    other.implicit_ = false;
    other.u_.i = 0;
}

Type Value::type() const {
    if (implicit_) {
        if (type_ == Type::Object && u_.o->empty()) return Type::Null;
        if (type_ == Type::Array && u_.a->empty()) return Type::Null;
    }
    return type_;
}

std::string Value::asString() const {
    switch (type_) {
        case Type::Null:
            return {};
        case Type::Boolean:
            return u_.b ? "true" : "false";
        case Type::Integer: {
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, u_.i);
            return std::string(buf, r.ptr);
        }
        case Type::Number: {
            std::string out;
            writeNumber(out, u_.d);
            return out;
        }
        case Type::String:
            return u_.s;
        case Type::Object:
        case Type::Array:
            return isNull() ? std::string() : toJson();
    }
    return {};
}

double Value::asNumber() const {
    switch (type_) {
        case Type::Null:
            return 0;
        case Type::Boolean:
            return u_.b ? 1 : 0;
        case Type::Integer:
            return static_cast<double>(u_.i);
        case Type::Number:
            return u_.d;
        case Type::String:
            return textToNumber(u_.s);
        case Type::Object:
        case Type::Array:
            if (isNull()) return 0;
            throw ConversionError("um objeto ou lista JSON não pode ser lido como número");
    }
    return 0;
}

int64_t Value::asInteger() const {
    switch (type_) {
        case Type::Integer:
            return u_.i;
        case Type::String: {
            // Whole numbers are read exactly; anything else goes through the double rule.
            std::string_view t = trimBlanks(u_.s);
            std::string_view digits = (!t.empty() && t.front() == '+') ? t.substr(1) : t;
            if (!digits.empty() &&
                (isDigit(digits.front()) || (digits.front() == '-' && digits.data() == t.data()))) {
                int64_t i = 0;
                auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
                if (ec == std::errc() && ptr == digits.data() + digits.size()) return i;
            }
            return truncateToInt64(textToNumber(u_.s));
        }
        case Type::Number:
            return truncateToInt64(u_.d);
        default:
            return static_cast<int64_t>(asNumber());
    }
}

bool Value::asBoolean() const {
    switch (type_) {
        case Type::Boolean:
            return u_.b;
        case Type::Integer:
            return u_.i != 0;
        case Type::Number:
            return u_.d != 0;
        case Type::String:
            return equalsIgnoreCase(trimBlanks(u_.s), "true");
        default:
            return false;
    }
}

Object& Value::asObject() {
    if (type_ == Type::Object) return *u_.o;
    if (type_ == Type::Null) {
        u_.o = new Object();
        type_ = Type::Object;
        implicit_ = true;
        return *u_.o;
    }
    throw ConversionError("o valor JSON não é um objeto");
}

Array& Value::asArray() {
    if (type_ == Type::Array) return *u_.a;
    if (type_ == Type::Null) {
        u_.a = new Array();
        type_ = Type::Array;
        implicit_ = true;
        return *u_.a;
    }
    throw ConversionError("o valor JSON não é uma lista");
}

const Object& Value::asObject() const {
    if (type_ == Type::Object) return *u_.o;
    if (type_ == Type::Null) return emptyObject();
    throw ConversionError("o valor JSON não é um objeto");
}

const Array& Value::asArray() const {
    if (type_ == Type::Array) return *u_.a;
    if (type_ == Type::Null) return emptyArray();
    throw ConversionError("o valor JSON não é uma lista");
}

const std::string& Value::stringRef() const {
    static const std::string empty;
    return type_ == Type::String ? u_.s : empty;
}

std::string Value::toJson() const {
    std::string out;
    write(out);
    return out;
}

void Value::write(std::string& out) const {
    Writer(out).value(*this);
}

bool operator==(const Value& a, const Value& b) {
    Type ta = a.type(), tb = b.type();
    if (a.isNumber() && b.isNumber()) {
        if (ta == Type::Integer && tb == Type::Integer) return a.u_.i == b.u_.i;
        return a.asNumber() == b.asNumber();
    }
    if (ta != tb) return false;
    switch (ta) {
        case Type::Null:
            return true;
        case Type::Boolean:
            return a.u_.b == b.u_.b;
        case Type::String:
            return a.u_.s == b.u_.s;
        case Type::Object:
            return *a.u_.o == *b.u_.o;
        case Type::Array:
            return *a.u_.a == *b.u_.a;
        default:
            return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Object

namespace {

// A hash of the name, eight bytes at a time, with bit 0x20 set in every byte: it folds A-Z onto
// a-z (and a few other pairs, such as "@" and "`", which only share a slot; the names are then
// compared by the ASCII rule). The last bytes are read as one word that may overlap the one
// before: the length is part of the hash.
inline std::size_t foldedHash(std::string_view name) noexcept {
    constexpr uint64_t kFold = 0x2020202020202020ull;
    constexpr uint64_t kMul = 0x9E3779B97F4A7C15ull;
    const char* p = name.data();
    const std::size_t n = name.size();
    uint64_t h = static_cast<uint64_t>(n) * kMul;
    auto mix = [&](uint64_t w) {
        h = (h ^ (w | kFold)) * kMul;
        h ^= h >> 32;
    };
    if (n >= 8) {
        std::size_t i = 0;
        for (; i + 8 <= n; i += 8) {
            uint64_t w;
            std::memcpy(&w, p + i, 8);
            mix(w);
        }
        if (i < n) {
            uint64_t w;
            std::memcpy(&w, p + n - 8, 8);
            mix(w);
        }
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, p, 4);
        std::memcpy(&b, p + n - 4, 4);
        mix((static_cast<uint64_t>(a) << 32) | b);
    } else if (n > 0) {
        const auto byte = [&](std::size_t i) {
            return static_cast<uint64_t>(static_cast<unsigned char>(p[i]));
        };
        mix(byte(0) | byte(n / 2) << 8 | byte(n - 1) << 16);
    }
    return static_cast<std::size_t>(h ^ (h >> 29));
}

inline bool sameName(const std::string& member, std::string_view name) noexcept {
    // Names of another length are passed over without a call; a name spelt alike is found
    // without folding its letters.
    return member.size() == name.size() &&
           (text::sameText(member, name) || text::equalsIgnoreCase(member, name));
}

}  // namespace

int Object::scan(std::string_view name) const {
    const std::size_t n = members_.size();
    for (std::size_t i = 0; i < n; ++i)
        if (sameName(members_[i].first, name)) return static_cast<int>(i);
    return -1;
}

int Object::lookup(std::string_view name) const {
    if (index_.empty()) return scan(name);
    const std::size_t mask = index_.size() - 1;
    for (std::size_t s = foldedHash(name) & mask;; s = (s + 1) & mask) {
        const uint32_t slot = index_[s];
        if (slot == 0) return -1;
        if (sameName(members_[slot - 1].first, name)) return static_cast<int>(slot - 1);
    }
}

int Object::lookupBuilding(std::string_view name) {
    if (index_.empty() && members_.size() > kIndexFrom) buildIndex();
    return lookup(name);
}

void Object::buildIndex() {
    // At most half the slots in use, so a probe ends soon at an empty slot.
    std::size_t slots = 32;
    while (slots < members_.size() * 2)
        slots *= 2;
    index_.assign(slots, 0);
    for (std::size_t i = 0; i < members_.size(); ++i)
        indexPlace(i);
}

void Object::indexLike(Object& model) {
    const std::size_t n = members_.size();
    if (n <= kIndexFrom || model.members_.size() != n) return;
    for (std::size_t i = 0; i < n; ++i)
        if (!text::sameText(members_[i].first, model.members_[i].first)) return;
    if (model.index_.empty()) model.buildIndex();
    index_ = model.index_;
}

// Enters member i under its name unless an earlier member of that name is there already; a later
// one that is there gives way.
void Object::indexPlace(std::size_t i) {
    const std::string& name = members_[i].first;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t s = foldedHash(name) & mask;; s = (s + 1) & mask) {
        uint32_t& slot = index_[s];
        if (slot == 0 || sameName(members_[slot - 1].first, name)) {
            if (slot == 0 || slot - 1 > i) slot = static_cast<uint32_t>(i + 1);
            return;
        }
    }
}

// Takes member i out of the index; false when it was not there (an earlier member has its name).
// The slots after it move back where their probes would find them (deletion without tombstones).
bool Object::unindexPlace(std::size_t i) {
    const std::size_t mask = index_.size() - 1;
    std::size_t hole = foldedHash(members_[i].first) & mask;
    for (;; hole = (hole + 1) & mask) {
        const uint32_t slot = index_[hole];
        if (slot == 0) return false;
        if (slot - 1 == i) break;
    }
    for (std::size_t s = (hole + 1) & mask; index_[s] != 0; s = (s + 1) & mask) {
        const std::size_t home = foldedHash(members_[index_[s] - 1].first) & mask;
        // The entry at s may fill the hole when its home is not in the cyclic range (hole, s].
        const bool homeBetween = hole <= s ? (home > hole && home <= s) : (home > hole || home <= s);
        if (!homeBetween) {
            index_[hole] = index_[s];
            hole = s;
        }
    }
    index_[hole] = 0;
    return true;
}

void Object::erase(std::size_t i) {
    if (index_.empty()) {
        members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
    // The next member of the same name, if any, becomes the first of it.
    int next = -1;
    if (unindexPlace(i)) {
        const std::string& name = members_[i].first;
        for (std::size_t j = i + 1; j < members_.size(); ++j) {
            if (sameName(members_[j].first, name)) {
                next = static_cast<int>(j) - 1;
                break;
            }
        }
    }
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(i));
    for (uint32_t& slot : index_)
        if (slot > i + 1) --slot;
    if (next >= 0) indexPlace(static_cast<std::size_t>(next));
}

Value& Object::append(std::string name, Value value) {
    Value& v = members_.emplace_back(std::move(name), std::move(value)).second;
    indexLast();
    return v;
}

// The member just appended goes into the index, when there is one.
void Object::indexLast() {
    if (index_.empty()) return;
    if (members_.size() * 2 > index_.size())
        buildIndex();
    else
        indexPlace(members_.size() - 1);
}

Value& Object::putCopying(const std::string& name, Value&& value) {
    Value& v = members_
                   .emplace_back(std::piecewise_construct, std::forward_as_tuple(name),
                                 std::forward_as_tuple(std::move(value)))
                   .second;
    indexLast();
    return v;
}

void Object::rename(std::size_t i, std::string name) {
    if (index_.empty()) {
        members_[i].first = std::move(name);
        return;
    }
    if (unindexPlace(i)) {
        // A later member of the old name becomes the first of it.
        for (std::size_t j = i + 1; j < members_.size(); ++j) {
            if (sameName(members_[j].first, members_[i].first)) {
                indexPlace(j);
                break;
            }
        }
    }
    members_[i].first = std::move(name);
    indexPlace(i);
}

int Object::indexOf(std::string_view name) const {
    return lookup(name);
}

Value* Object::find(std::string_view name) {
    const int i = lookupBuilding(name);
    return i < 0 ? nullptr : &members_[static_cast<std::size_t>(i)].second;
}

const Value* Object::find(std::string_view name) const {
    const int i = lookup(name);
    return i < 0 ? nullptr : &members_[static_cast<std::size_t>(i)].second;
}

Value& Object::operator[](std::string_view name) {
    if (Value* v = find(name)) return *v;
    return append(std::string(name), Value());
}

const Value& Object::operator[](std::string_view name) const {
    const Value* v = find(name);
    return v ? *v : nullValue();
}

Value& Object::put(std::string name, Value value) {
    return append(std::move(name), std::move(value));
}

Value& Object::set(std::string_view name, Value value) {
    if (Value* v = find(name)) {
        *v = std::move(value);
        return *v;
    }
    return append(std::string(name), std::move(value));
}

bool Object::remove(std::string_view name) {
    const int i = lookupBuilding(name);
    if (i < 0) return false;
    erase(static_cast<std::size_t>(i));
    return true;
}

std::size_t Object::removeAll(std::string_view name) {
    std::size_t removidos = 0;
    while (remove(name))
        ++removidos;
    return removidos;
}

void Object::truncate(std::size_t n) {
    if (n >= members_.size()) return;
    members_.erase(members_.begin() + static_cast<std::ptrdiff_t>(n), members_.end());
    // Built again by the next lookup that needs it.
    dropIndex();
}

std::string Object::toJson() const {
    std::string out;
    write(out);
    return out;
}

void Object::write(std::string& out) const {
    Writer(out).object(*this);
}

// ---------------------------------------------------------------------------------------------
// Array

Value& Array::add(Value value) {
    return values_.emplace_back(std::move(value));
}

Object& Array::addObject() {
    return values_.emplace_back(Object()).asObject();
}

Array& Array::addArray() {
    return values_.emplace_back(Array()).asArray();
}

std::string Array::toJson() const {
    std::string out;
    write(out);
    return out;
}

void Array::write(std::string& out) const {
    Writer(out).array(*this);
}

// ---------------------------------------------------------------------------------------------
// Writer

void Writer::flush() {
    out_.append(buf_, static_cast<std::size_t>(p_ - buf_));
    p_ = buf_;
}

void Writer::raw(std::string_view bytes) {
    if (bytes.size() > kBuffer / 2) {
        flush();
        out_.append(bytes);
        return;
    }
    room(bytes.size());
    std::memcpy(p_, bytes.data(), bytes.size());
    p_ += bytes.size();
}

void Writer::raw(std::size_t n, char c) {
    if (n > kBuffer / 2) {
        flush();
        out_.append(n, c);
        return;
    }
    room(n);
    std::memset(p_, c, n);
    p_ += n;
}

void Writer::value(const Value& v) {
    switch (v.type()) {
        case Type::Null:
            raw("null");
            break;
        case Type::Boolean:
            raw(v.u_.b ? std::string_view("true") : std::string_view("false"));
            break;
        case Type::Integer:
            integer(v.u_.i);
            break;
        case Type::Number:
            number(v.u_.d);
            break;
        case Type::String:
            text(v.u_.s, 0, 0);
            break;
        case Type::Object:
            object(*v.u_.o);
            break;
        case Type::Array:
            array(*v.u_.a);
            break;
    }
}

void Writer::object(const Object& o) {
    if (o.empty()) {
        raw("{}");
        return;
    }
    // Each name goes out with the byte before it ("{" or ",") and the ":" after it.
    char antes = '{';
    for (const auto& [nome, valor] : o) {
        text(nome, antes, ':');
        antes = ',';
        value(valor);
    }
    raw('}');
}

void Writer::array(const Array& a) {
    raw('[');
    bool first = true;
    for (const Value& v : a) {
        if (!first) raw(',');
        first = false;
        value(v);
    }
    raw(']');
}

void Writer::name(std::string_view name, char before) {
    text(name, before, ':');
}

void Writer::string(std::string_view text) {
    this->text(text, 0, 0);
}

void Writer::integer(int64_t i) {
    room(24);
    p_ = std::to_chars(p_, buf_ + kBuffer, i).ptr;
}

namespace {

// The bytes a JSON text writes escaped: the quote, the backslash, "/" and the control bytes.
constexpr std::array<bool, 256> kEscaped = [] {
    std::array<bool, 256> e{};
    for (int c = 0; c < 0x20; ++c)
        e[static_cast<std::size_t>(c)] = true;
    e['"'] = e['\\'] = e['/'] = true;
    return e;
}();

// Whether one of the eight bytes of w is written escaped: below 0x20, or the quote, the
// backslash or "/". Each test is exact for the word as a whole (a borrow may only mark a byte
// after one that holds).
inline bool escapaAlgum(uint64_t w) noexcept {
    constexpr uint64_t kUns = 0x0101010101010101ull;
    constexpr uint64_t kAltos = 0x8080808080808080ull;
    const auto temZero = [](uint64_t x) { return (x - kUns) & ~x & kAltos; };
    const uint64_t abaixo = (w - kUns * 0x20) & ~w & kAltos;
    return (abaixo | temZero(w ^ (kUns * '"')) | temZero(w ^ (kUns * '\\')) | temZero(w ^ (kUns * '/'))) != 0;
}

}  // namespace

// The text in quotes, with the byte before it and the one after it when they are not 0.
void Writer::text(std::string_view text, char before, char after) {
    static const char* hex = "0123456789abcdef";
    const char* p = text.data();
    const char* end = p + text.size();
    // The bytes before the first one written escaped go out in one piece, eight looked at at once.
    while (end - p >= 8) {
        uint64_t w;
        std::memcpy(&w, p, 8);
        if (escapaAlgum(w)) break;
        p += 8;
    }
    while (p != end && !kEscaped[static_cast<unsigned char>(*p)])
        ++p;
    if (p == end && text.size() <= kBuffer / 2) {
        // The text, its quotes and the bytes around them (at most four) in one piece.
        room(text.size() + 4);
        if (before) *p_++ = before;
        *p_++ = '"';
        std::memcpy(p_, text.data(), text.size());
        p_ += text.size();
        *p_++ = '"';
        if (after) *p_++ = after;
        return;
    }
    room(2);
    if (before) *p_++ = before;
    *p_++ = '"';
    const char* run = text.data();  // start of the bytes that need no escape
    for (; p != end; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (!kEscaped[c]) continue;
        raw(std::string_view(run, static_cast<std::size_t>(p - run)));
        run = p + 1;
        switch (c) {
            case '"':
                raw("\\\"");
                break;
            case '\\':
                raw("\\\\");
                break;
            case '/':
                raw("\\/");
                break;
            case '\b':
                raw("\\b");
                break;
            case '\f':
                raw("\\f");
                break;
            case '\n':
                raw("\\n");
                break;
            case '\r':
                raw("\\r");
                break;
            case '\t':
                raw("\\t");
                break;
            default: {
                const char uesc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                raw(std::string_view(uesc, sizeof uesc));
                break;
            }
        }
    }
    raw(std::string_view(run, static_cast<std::size_t>(end - run)));
    room(2);
    *p_++ = '"';
    if (after) *p_++ = after;
}

// A number writeNumber leaves to the general rule (1e15 or more, or below 1e-290), always in exponent
// form ("1.5e+20", "1e-300"): above, the shortest digits that read back as the same double; below,
// those of the double nearest its 15-digit decimal.
void Writer::numberGeneral(double d) {
    char buf[64];
    if (std::fabs(d) < 1e15) {
        const auto quinze = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
        std::from_chars(buf, quinze.ptr, d);
    }
    auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const char* end = sci.ptr;
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(end - buf)));
    const char* exp = e + 2;  // after "e" and its sign
    raw(std::string_view(buf, static_cast<std::size_t>(exp - buf)));
    while (exp + 1 < end && *exp == '0')
        ++exp;
    raw(std::string_view(exp, static_cast<std::size_t>(end - exp)));
}

// A decimal of at most seven places that reads back as d, for 1e-6 <= |d| < 1e8 (money,
// quantities, rates): the one of the fewest places, written plain; false when there is none. Such
// a decimal has at most 15 significant digits, so it is the 15-digit decimal nearest d and the
// shortest digits that read back as d, the digits the general rule below gives. For k places the
// candidate is d * 10^k rounded to a whole m: a k-place decimal that reads back as d lies within
// half a unit of d's last place, which scaled stays far below 0.5 here, so m is that decimal's;
// m / 10^k, both exact doubles, is rounded once, so it equals d exactly when m's decimal reads
// back as d.
bool Writer::shortDecimal(double d) {
    static constexpr double kEscalas[] = {1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
    for (std::size_t k = 1; k <= std::size(kEscalas); ++k) {
        const double m = std::nearbyint(d * kEscalas[k - 1]);
        if (m / kEscalas[k - 1] != d) continue;
        const auto inteiro = static_cast<int64_t>(m);
        const uint64_t digitos =
            inteiro < 0 ? static_cast<uint64_t>(-inteiro) : static_cast<uint64_t>(inteiro);
        char buf[24];
        const auto r = std::to_chars(buf, buf + sizeof buf, digitos);
        const auto n = static_cast<std::size_t>(r.ptr - buf);
        if (inteiro < 0) raw('-');
        if (n <= k) {
            raw("0.");
            raw(k - n, '0');
            raw(std::string_view(buf, n));
        } else {
            raw(std::string_view(buf, n - k));
            raw('.');
            raw(std::string_view(buf + n - k, k));
        }
        return true;
    }
    return false;
}

void Writer::number(double d) {
    if (!std::isfinite(d)) {
        raw("null");
        return;
    }
    if (d == 0) {  // also turns -0 into 0
        raw('0');
        return;
    }
    // Below 1e15 (money, quantities, rates) a number carries at most 15 significant digits, as
    // the program shows and stores its numbers: the binary residue of a sum or a product
    // (8.280000000000001, 0.30000000000000004) is not a place of the value. The digits written
    // are the shortest that read back as the double nearest that 15-digit decimal. Plain decimals
    // from 1e-6 up to (not including) 1e15, so every integral value written without an exponent
    // is exact in an int64 reader; outside that range "1.5e+20", "1e-7".
    const double magnitude = std::fabs(d);
    if (magnitude >= 1e15 || magnitude < 1e-290) {
        // Above, every digit the double has; far below, where doubles lose precision, the
        // 15-digit decimal read back may have shorter digits of its own.
        numberGeneral(d);
        return;
    }
    // A whole number below 1e15 is exact in a double and has at most 15 digits: its digits.
    const auto whole = static_cast<int64_t>(d);
    if (static_cast<double>(whole) == d) {
        integer(whole);
        return;
    }
    if (magnitude >= 1e-6 && magnitude < 1e8 && shortDecimal(d)) return;
    // Any two decimals of at most 15 significant digits are different doubles (in the normal
    // range), so the shortest digits that read back as the double nearest the 15-digit decimal
    // are that decimal's own digits without its trailing zeros. When the double's own shortest
    // digits are 15 or fewer they are that decimal (a double is nearer to them than to any other
    // 15-digit decimal); otherwise one rounding to 15 digits gives them.
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    // buf: [-]D[.DDD...]e<sign><digits>
    const char* p = buf[0] == '-' ? buf + 1 : buf;
    const char* e = static_cast<const char*>(std::memchr(p, 'e', static_cast<std::size_t>(r.ptr - p)));
    if (e - p > 16) {  // more than 15 digits and the point
        r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
        e = p + 16;
    }
    if (p != buf) raw('-');
    char digits[15];
    digits[0] = p[0];
    int count = 1;
    if (e - p > 1) {
        count = static_cast<int>(e - p) - 1;
        std::memcpy(digits + 1, p + 2, static_cast<std::size_t>(count - 1));
    }
    while (count > 1 && digits[count - 1] == '0')
        --count;
    int exponent = 0;
    std::from_chars(e + 2, r.ptr, exponent);
    if (e[1] == '-') exponent = -exponent;
    if (exponent >= 0 && exponent < 15) {
        const int integral = exponent + 1;
        if (count <= integral) {
            raw(std::string_view(digits, static_cast<std::size_t>(count)));
            raw(static_cast<std::size_t>(integral - count), '0');
        } else {
            raw(std::string_view(digits, static_cast<std::size_t>(integral)));
            raw('.');
            raw(std::string_view(digits + integral, static_cast<std::size_t>(count - integral)));
        }
    } else if (exponent < 0 && exponent >= -6) {
        raw("0.");
        raw(static_cast<std::size_t>(-exponent - 1), '0');
        raw(std::string_view(digits, static_cast<std::size_t>(count)));
    } else {
        // Rounded up to 1e15, or below 1e-6: the digits with an exponent.
        raw(digits[0]);
        if (count > 1) {
            raw('.');
            raw(std::string_view(digits + 1, static_cast<std::size_t>(count - 1)));
        }
        raw(std::string_view(e, 2));  // "e" and its sign
        char expBuf[8];
        const auto x = std::to_chars(expBuf, expBuf + sizeof expBuf, exponent < 0 ? -exponent : exponent);
        raw(std::string_view(expBuf, static_cast<std::size_t>(x.ptr - expBuf)));
    }
}

void writeString(std::string& out, std::string_view text) {
    Writer(out).string(text);
}

void writeNumber(std::string& out, double d) {
    Writer(out).number(d);
}

// ---------------------------------------------------------------------------------------------
// Parsing.
//
// One reader for a text in memory and for a file read piece by piece: a pointer walks a buffer (the
// whole text, or the file's buffer refilled in place) and tells a sink what it meets: the builder
// of parse() or the stream reader of parseFile(). Texts are taken in runs up to the next quote,
// backslash, control byte or malformed UTF-8 and appended whole; numbers are converted from the
// buffer.
//
// The grammar is strict RFC 8259 JSON: white space is space, tab, CR and LF; a UTF-8 byte order
// mark at the start is skipped; a text holds well-formed UTF-8 (no surrogates, no overlong forms)
// and no control byte; \u escapes pair their surrogates; a number has no leading zero, no "+", a
// digit on both sides of "."; an integer that fits 64 bits is held exact (an unsigned above the
// signed range as Value(unsigned long long) holds it), any other number as the nearest double,
// and one beyond the double range is refused; a NUL byte anywhere is refused, and only white
// space may follow the document.
//
// The offset an error names is where the reader stopped: the byte that cannot begin or continue
// what is being read (in malformed UTF-8 the first byte that breaks the sequence; for a \u escape
// that breaks the surrogate rule its last hex digit), the last byte of a whole token
// that stands where it may not (the closing quote of a text, the last digit of a number), and the
// size of the text when it ends too soon. Nesting past kMaxDepth levels is refused at the bracket
// that opens the level too many.

namespace {

constexpr std::size_t kMaxDepth = 512;

[[noreturn]] void malformed(const char* why, std::size_t offset) {
    throw ParseError(std::string("JSON inválido: ") + why, offset);
}

// A text in memory: it is the whole buffer.
class TextSource {
  public:
    explicit TextSource(std::string_view text)
        : p(text.data()), end(text.data() + text.size()), begin_(text.data()) {}

    static constexpr bool kRefills = false;
    bool refill() { return false; }
    std::size_t offset(const char* q) const { return static_cast<std::size_t>(q - begin_); }

    const char* p;
    const char* end;

  private:
    const char* begin_;
};

// A file through a fixed buffer, refilled in place once the reader has walked it.
class FileSource {
  public:
    explicit FileSource(const std::filesystem::path& file) : f_(std::fopen(file.c_str(), "rb")) {
        if (!f_) throw std::runtime_error("não foi possível ler " + file.string());
    }
    ~FileSource() { std::fclose(f_); }
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;

    static constexpr bool kRefills = true;
    // The next piece of the file into the buffer (p and end are at its end); false at the file's end.
    bool refill() {
        before_ += static_cast<std::size_t>(end - buffer_);
        const std::size_t n = std::fread(buffer_, 1, sizeof buffer_, f_);
        if (n == 0 && std::ferror(f_)) throw std::runtime_error("falha ao ler o arquivo");
        p = buffer_;
        end = buffer_ + n;
        return n > 0;
    }
    std::size_t offset(const char* q) const { return before_ + static_cast<std::size_t>(q - buffer_); }

    const char* p = buffer_;
    const char* end = buffer_;

  private:
    std::FILE* f_;
    std::size_t before_ = 0;  // bytes of the buffers already walked
    char buffer_[1 << 16];
};

enum class Token : uint8_t {
    BeginArray,
    EndArray,
    BeginObject,
    EndObject,
    NameSeparator,
    ValueSeparator,
    True,
    False,
    Null,
    String,
    Integer,   // negative integer in int64 range
    Unsigned,  // non-negative integer in uint64 range
    Float,
    End,
};

// Bytes a text holds as they are: printable ASCII but the quote and the backslash.
constexpr auto kPlainTextByte = [] {
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c)
        t[static_cast<std::size_t>(c)] = c != '"' && c != '\\';
    return t;
}();

inline bool isBlank(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Length of the well-formed UTF-8 sequence (of 2 to 4 bytes) that starts at q when it lies whole
// before end; 0 otherwise (malformed, or cut by end).
inline std::size_t utf8Sequence(const unsigned char* q, const unsigned char* end) {
    const unsigned char c = q[0];
    const auto in = [&](std::ptrdiff_t i, unsigned char lo, unsigned char hi) {
        return q[i] >= lo && q[i] <= hi;
    };
    const std::ptrdiff_t room = end - q;
    if (c >= 0xC2 && c <= 0xDF) return room >= 2 && in(1, 0x80, 0xBF) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (room < 3) return 0;
        const unsigned char lo = c == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = c == 0xED ? 0x9F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (room < 4) return 0;
        const unsigned char lo = c == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = c == 0xF4 ? 0x8F : 0xBF;
        return in(1, lo, hi) && in(2, 0x80, 0xBF) && in(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

// The C locale, for the rare number from_chars leaves to strtod (beyond the double range).
locale_t cLocale() {
    static const locale_t c = newlocale(LC_NUMERIC_MASK, "C", locale_t(nullptr));
    return c;
}

template <class Source, class Sink>
class Reader {
  public:
    Reader(Source& source, Sink& sink) : src_(source), sink_(sink) {}

    void read() {
        skipByteOrderMark();
        Token t = next();
        for (;;) {
            // A value begins with t.
            switch (t) {
                case Token::BeginObject:
                    open();
                    sink_.beginObject();
                    t = next();
                    if (t == Token::EndObject) {
                        close();
                        sink_.endObject();
                        break;
                    }
                    states_.push_back(false);
                    member(t);
                    t = next();
                    continue;
                case Token::BeginArray:
                    open();
                    sink_.beginArray();
                    t = next();
                    if (t == Token::EndArray) {
                        close();
                        sink_.endArray();
                        break;
                    }
                    states_.push_back(true);
                    continue;
                case Token::True:
                    sink_.boolean(true);
                    break;
                case Token::False:
                    sink_.boolean(false);
                    break;
                case Token::Null:
                    sink_.null();
                    break;
                case Token::String:
                    sink_.string(text_);
                    break;
                case Token::Integer:
                    sink_.integer(integer_);
                    break;
                case Token::Unsigned:
                    sink_.unsignedInteger(unsigned_);
                    break;
                case Token::Float:
                    if (!std::isfinite(number_)) malformed("número além do alcance", last_);
                    sink_.number(number_);
                    break;
                case Token::End:
                    malformed(depth_ == 0 ? "texto vazio" : "o texto acaba antes do fim", last_);
                default:
                    malformed("esperava um valor", last_);
            }
            // A value was read: what follows it.
            for (;;) {
                if (states_.empty()) {
                    if (next() != Token::End) malformed("texto depois do documento", last_);
                    return;
                }
                t = next();
                if (states_.back()) {
                    if (t == Token::ValueSeparator) {
                        t = next();
                        break;
                    }
                    if (t != Token::EndArray) malformed("esperava ',' ou ']'", last_);
                    states_.pop_back();
                    close();
                    sink_.endArray();
                } else {
                    if (t == Token::ValueSeparator) {
                        member(next());
                        t = next();
                        break;
                    }
                    if (t != Token::EndObject) malformed("esperava ',' ou '}'", last_);
                    states_.pop_back();
                    close();
                    sink_.endObject();
                }
            }
        }
    }

  private:
    // A member's name (t) and the separator after it.
    void member(Token t) {
        if (t != Token::String) malformed("esperava o nome de um membro", last_);
        sink_.key(text_);
        if (next() != Token::NameSeparator) malformed("esperava ':'", last_);
    }

    void open() {
        if (depth_ >= kMaxDepth)
            malformed(("mais de " + std::to_string(kMaxDepth) + " níveis de aninhamento").c_str(), last_);
        ++depth_;
    }
    void close() { --depth_; }

    // -- bytes

    // The next byte (0 to 255), -1 at the end of the input.
    int get() {
        if (src_.p == src_.end && !refill()) return -1;
        return static_cast<unsigned char>(*src_.p++);
    }
    // Offset of the byte get() gave (c), or of the end of the input.
    std::size_t at(int c) const { return c < 0 ? src_.offset(src_.p) : src_.offset(src_.p) - 1; }

    bool refill() {
        if constexpr (!Source::kRefills) return false;
        // A number cut by the buffer's end keeps the piece already walked.
        if (mark_) piece_.append(mark_, static_cast<std::size_t>(src_.end - mark_));
        const bool more = src_.refill();
        if (mark_) mark_ = src_.p;
        return more;
    }

    void skipByteOrderMark() {
        if (src_.p == src_.end && !refill()) return;
        if (static_cast<unsigned char>(*src_.p) != 0xEF) return;
        ++src_.p;
        for (const int expected : {0xBB, 0xBF}) {
            const int c = get();
            if (c != expected) malformed("marca de ordem de bytes incompleta", at(c));
        }
    }

    // -- tokens

    Token next() {
        int c;
        do {
            c = get();
        } while (isBlank(c));
        last_ = at(c);
        switch (c) {
            case '[':
                return Token::BeginArray;
            case ']':
                return Token::EndArray;
            case '{':
                return Token::BeginObject;
            case '}':
                return Token::EndObject;
            case ':':
                return Token::NameSeparator;
            case ',':
                return Token::ValueSeparator;
            case 't':
                return literal("rue", Token::True);
            case 'f':
                return literal("alse", Token::False);
            case 'n':
                return literal("ull", Token::Null);
            case '"':
                scanString();
                return Token::String;
            case '-':
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                return scanNumber(c);
            case -1:
                return Token::End;
            case 0:
                malformed("byte nulo no texto", last_);
            default:
                malformed("caractere inesperado", last_);
        }
    }

    Token literal(std::string_view rest, Token token) {
        if (static_cast<std::size_t>(src_.end - src_.p) >= rest.size() &&
            std::memcmp(src_.p, rest.data(), rest.size()) == 0) {
            src_.p += rest.size();
        } else {
            for (const char expected : rest) {
                const int c = get();
                if (c != static_cast<unsigned char>(expected)) malformed("palavra desconhecida", at(c));
            }
        }
        last_ = src_.offset(src_.p) - 1;
        return token;
    }

    // A text after its opening quote, into text_: a view of the buffer when it lies there whole
    // without escapes, of buffer_ otherwise.
    void scanString() {
        bool copied = false;
        buffer_.clear();
        for (;;) {
            const char* run = src_.p;
            const char* const end = src_.end;
            const char* p = run;
            while (p != end) {
                const auto c = static_cast<unsigned char>(*p);
                if (kPlainTextByte[c]) {
                    ++p;
                } else if (c >= 0x80) {
                    const std::size_t n = utf8Sequence(reinterpret_cast<const unsigned char*>(p),
                                                       reinterpret_cast<const unsigned char*>(end));
                    if (n == 0) break;
                    p += n;
                } else {
                    break;
                }
            }
            src_.p = p;
            if (p != end && *p == '"' && !copied) {
                text_ = std::string_view(run, static_cast<std::size_t>(p - run));
                ++src_.p;
                last_ = src_.offset(src_.p) - 1;
                return;
            }
            buffer_.append(run, static_cast<std::size_t>(p - run));
            copied = true;
            if (p == end) {
                if (!refill()) malformed("texto sem as aspas que o fecham", src_.offset(src_.p));
                continue;
            }
            const int c = get();
            switch (c) {
                case '"':
                    text_ = buffer_;
                    last_ = at(c);
                    return;
                case '\\':
                    escape();
                    break;
                default:
                    if (c < 0x20)
                        malformed(c == 0 ? "byte nulo no texto" : "caractere de controle num texto", at(c));
                    // Malformed UTF-8, or a sequence cut by the buffer's end (c is neither a plain
                    // byte nor the end: the run above stopped before it, inside the buffer).
                    utf8ByteByByte(c);
            }
        }
    }

    // The UTF-8 sequence led by c, byte by byte.
    void utf8ByteByByte(int c) {
        struct Range {
            int lo, hi;
        };
        Range second{0x80, 0xBF};
        int more = 0;
        if (c >= 0xC2 && c <= 0xDF) {
            more = 1;
        } else if (c >= 0xE0 && c <= 0xEF) {
            more = 2;
            if (c == 0xE0) second = {0xA0, 0xBF};
            if (c == 0xED) second = {0x80, 0x9F};
        } else if (c >= 0xF0 && c <= 0xF4) {
            more = 3;
            if (c == 0xF0) second = {0x90, 0xBF};
            if (c == 0xF4) second = {0x80, 0x8F};
        } else {
            malformed("UTF-8 malformado num texto", at(c));
        }
        buffer_.push_back(static_cast<char>(c));
        for (int i = 0; i < more; ++i) {
            const Range r = i == 0 ? second : Range{0x80, 0xBF};
            const int b = get();
            if (b < r.lo || b > r.hi) malformed("UTF-8 malformado num texto", at(b));
            buffer_.push_back(static_cast<char>(b));
        }
    }

    // An escape after its backslash, into buffer_.
    void escape() {
        const int c = get();
        switch (c) {
            case '"':
            case '\\':
            case '/':
                buffer_.push_back(static_cast<char>(c));
                return;
            case 'b':
                buffer_.push_back('\b');
                return;
            case 'f':
                buffer_.push_back('\f');
                return;
            case 'n':
                buffer_.push_back('\n');
                return;
            case 'r':
                buffer_.push_back('\r');
                return;
            case 't':
                buffer_.push_back('\t');
                return;
            case 'u':
                break;
            default:
                malformed("escape inválido num texto", at(c));
        }
        unsigned codepoint = hex4();
        if (codepoint >= 0xD800 && codepoint <= 0xDBFF) {
            for (const int expected : {'\\', 'u'}) {
                const int b = get();
                if (b != expected) malformed("surrogate alto sem o baixo", at(b));
            }
            const unsigned low = hex4();
            if (low < 0xDC00 || low > 0xDFFF)
                malformed("surrogate alto sem o baixo", src_.offset(src_.p) - 1);
            codepoint = 0x10000 + ((codepoint - 0xD800) << 10) + (low - 0xDC00);
        } else if (codepoint >= 0xDC00 && codepoint <= 0xDFFF) {
            malformed("surrogate baixo sem o alto", src_.offset(src_.p) - 1);
        }
        if (codepoint < 0x80) {
            buffer_.push_back(static_cast<char>(codepoint));
        } else if (codepoint < 0x800) {
            buffer_.push_back(static_cast<char>(0xC0 | (codepoint >> 6)));
            buffer_.push_back(static_cast<char>(0x80 | (codepoint & 0x3F)));
        } else if (codepoint < 0x10000) {
            buffer_.push_back(static_cast<char>(0xE0 | (codepoint >> 12)));
            buffer_.push_back(static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | (codepoint & 0x3F)));
        } else {
            buffer_.push_back(static_cast<char>(0xF0 | (codepoint >> 18)));
            buffer_.push_back(static_cast<char>(0x80 | ((codepoint >> 12) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | ((codepoint >> 6) & 0x3F)));
            buffer_.push_back(static_cast<char>(0x80 | (codepoint & 0x3F)));
        }
    }

    // The four hex digits of a \u escape.
    unsigned hex4() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int c = get();
            unsigned d;
            if (c >= '0' && c <= '9') {
                d = static_cast<unsigned>(c - '0');
            } else if (c >= 'A' && c <= 'F') {
                d = static_cast<unsigned>(c - 'A' + 10);
            } else if (c >= 'a' && c <= 'f') {
                d = static_cast<unsigned>(c - 'a' + 10);
            } else {
                malformed("\\u sem quatro dígitos hexadecimais", at(c));
            }
            v = v << 4 | d;
        }
        return v;
    }

    static bool isDigit(int c) { return c >= '0' && c <= '9'; }

    // A number whose first byte (c) was read. Its form is checked as it is walked; the byte after it
    // is read (a NUL there is refused at once) and given back.
    Token scanNumber(int c) {
        mark_ = src_.p - 1;
        piece_.clear();
        bool negative = c == '-';
        bool integral = true;
        if (negative) {
            c = get();
            if (!isDigit(c)) fail("número sem dígito depois do '-'", c);
        }
        if (c == '0') {
            c = get();
        } else {
            do {
                c = get();
            } while (isDigit(c));
        }
        if (c == '.') {
            integral = false;
            c = get();
            if (!isDigit(c)) fail("número sem dígito depois do '.'", c);
            do {
                c = get();
            } while (isDigit(c));
        }
        if (c == 'e' || c == 'E') {
            integral = false;
            c = get();
            if (c == '+' || c == '-') c = get();
            if (!isDigit(c)) fail("número sem dígito no expoente", c);
            do {
                c = get();
            } while (isDigit(c));
        }
        if (c == 0) fail("byte nulo no texto", c);
        if (c >= 0) --src_.p;
        last_ = src_.offset(src_.p) - 1;

        std::string_view digits(mark_, static_cast<std::size_t>(src_.p - mark_));
        mark_ = nullptr;
        if (!piece_.empty()) {
            piece_.append(digits);
            digits = piece_;
        }
        const char* first = digits.data();
        const char* last = first + digits.size();
        if (integral) {
            if (negative) {
                auto [ptr, ec] = std::from_chars(first, last, integer_);
                if (ec == std::errc()) return Token::Integer;
            } else {
                auto [ptr, ec] = std::from_chars(first, last, unsigned_);
                if (ec == std::errc()) return Token::Unsigned;
            }
        }
        // Other numbers, and integers beyond 64 bits, as the nearest double.
        auto [ptr, ec] = std::from_chars(first, last, number_);
        if (ec != std::errc()) {
            // Beyond the double's range: strtod's answer (infinity, refused by the reader, or the
            // nearest subnormal or zero), in the C locale.
            const std::string text(digits);
            number_ = strtod_l(text.c_str(), nullptr, cLocale());
        }
        return Token::Float;
    }

    [[noreturn]] void fail(const char* why, int c) {
        mark_ = nullptr;
        malformed(why, at(c));
    }

    Source& src_;
    Sink& sink_;
    std::vector<bool> states_;  // open containers: true for an array
    std::size_t depth_ = 0;
    std::size_t last_ = 0;  // offset of the last byte of the token last read
    // The token's value.
    std::string_view text_;
    int64_t integer_ = 0;
    uint64_t unsigned_ = 0;
    double number_ = 0;
    std::string buffer_;          // a text with escapes, or cut by the buffer's end
    const char* mark_ = nullptr;  // start of the number being walked
    std::string piece_;           // a number cut by the buffer's end: what came before
};

// Builds the values parse() returns.
class DomBuilder {
  public:
    explicit DomBuilder(Value& root) : root_(root) {}

    void null() { place(Value()); }
    void boolean(bool b) { place(Value(b)); }
    void integer(int64_t i) { place(Value(static_cast<long long>(i))); }
    void unsignedInteger(uint64_t u) { place(Value(static_cast<unsigned long long>(u))); }
    void number(double d) { place(Value(d)); }
    void string(std::string_view s) { place(Value(s)); }
    void key(std::string_view s) { key_.assign(s); }
    void beginObject() {
        Value& v = place(Value(Object()));
        stack_.push_back({&v.asObject(), nullptr});
    }
    void beginArray() {
        Value& v = place(Value(Array()));
        stack_.push_back({nullptr, &v.asArray()});
    }
    void endObject() { stack_.pop_back(); }
    void endArray() { stack_.pop_back(); }

  private:
    struct Frame {
        Object* object;
        Array* array;
    };

    Value& place(Value v) {
        if (stack_.empty()) {
            root_ = std::move(v);
            return root_;
        }
        Frame& f = stack_.back();
        if (f.object) return f.object->put(std::move(key_), std::move(v));
        return f.array->add(std::move(v));
    }

    Value& root_;
    std::vector<Frame> stack_;
    std::string key_;
};

}  // namespace

Value parse(std::string_view text) {
    Value root;
    DomBuilder builder(root);
    TextSource source(text);
    Reader<TextSource, DomBuilder>(source, builder).read();
    return root;
}

Object parseObject(std::string_view text) {
    Value v = parse(text);
    if (v.type() != Type::Object) throw ParseError("JSON inválido: o texto não é um objeto", 0);
    return std::move(v.asObject());
}

Array parseArray(std::string_view text) {
    Value v = parse(text);
    if (v.type() != Type::Array) throw ParseError("JSON inválido: o texto não é uma lista", 0);
    return std::move(v.asArray());
}

// ---------------------------------------------------------------------------------------------
// Reading a document from a file without holding it (json_stream.h).

namespace {

// Tells the handler what the document holds; containers the handler takes whole go through the
// same builder as parse().
class StreamReader {
  public:
    explicit StreamReader(StreamHandler& handler) : handler_(handler) {}

    void null() {
        if (whole_) return whole_->null();
        plain(Value());
    }
    void boolean(bool b) {
        if (whole_) return whole_->boolean(b);
        plain(Value(b));
    }
    void integer(int64_t i) {
        if (whole_) return whole_->integer(i);
        plain(Value(static_cast<long long>(i)));
    }
    void unsignedInteger(uint64_t u) {
        if (whole_) return whole_->unsignedInteger(u);
        plain(Value(static_cast<unsigned long long>(u)));
    }
    void number(double d) {
        if (whole_) return whole_->number(d);
        plain(Value(d));
    }
    // A plain text is handed over from the reader's own room, kept from one text to the next.
    void string(std::string_view s) {
        if (whole_) return whole_->string(s);
        if (handler_.plain(depth_, key_)) {
            text_.assign(s);
            handler_.text(depth_, key_, text_);
        }
        key_.clear();
    }
    void key(std::string_view s) {
        if (whole_) return whole_->key(s);
        key_.assign(s);
    }
    void beginObject() { begin(Type::Object); }
    void beginArray() { begin(Type::Array); }
    void endObject() { end(); }
    void endArray() { end(); }

  private:
    // A plain value outside a container taken whole.
    void plain(Value&& v) {
        if (handler_.plain(depth_, key_)) handler_.value(depth_, key_, std::move(v));
        key_.clear();
    }

    void begin(Type type) {
        if (whole_) {
            ++inside_;
        } else if (handler_.open(depth_, key_, type)) {
            taken_ = Value();
            whole_.emplace(taken_);
            takenName_ = std::move(key_);
            inside_ = 1;
        } else {
            ++depth_;
            key_.clear();
            return;
        }
        key_.clear();
        if (type == Type::Object) {
            whole_->beginObject();
        } else {
            whole_->beginArray();
        }
    }

    void end() {
        if (whole_) {
            if (--inside_ > 0) return whole_->endObject();  // the builder closes either kind alike
            whole_.reset();
            handler_.value(depth_, takenName_, std::move(taken_));
            taken_ = Value();
            return;
        }
        handler_.close(--depth_);
    }

    StreamHandler& handler_;
    std::size_t depth_ = 0;   // depth of the next value outside a container taken whole
    std::size_t inside_ = 0;  // open levels of the container taken whole
    std::string key_;
    std::string text_;
    std::string takenName_;
    Value taken_;
    std::optional<DomBuilder> whole_;
};

}  // namespace

void parseFile(const std::filesystem::path& file, StreamHandler& handler) {
    FileSource source(file);
    StreamReader reader(handler);
    Reader<FileSource, StreamReader>(source, reader).read();
}

}  // namespace pdv::platform::json
