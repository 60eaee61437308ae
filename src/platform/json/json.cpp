#include "platform/json/json.h"
#include "platform/json/json_stream.h"

#include "platform/text/ascii.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>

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

Value::Value(Value&& other) noexcept : type_(Type::Null) {
    moveFrom(std::move(other));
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
    if (this != &other) {
        // other may live inside this value (v = std::move(v["child"])): take it out before destroying.
        Value tmp(std::move(other));
        destroy();
        moveFrom(std::move(tmp));
    }
    return *this;
}

Value::~Value() {
    destroy();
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
            break;
        case Type::Boolean:
            u_.b = other.u_.b;
            break;
        case Type::Integer:
            u_.i = other.u_.i;
            break;
        case Type::Number:
            u_.d = other.u_.d;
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
            break;
        case Type::Boolean:
            u_.b = other.u_.b;
            break;
        case Type::Integer:
            u_.i = other.u_.i;
            break;
        case Type::Number:
            u_.d = other.u_.d;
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
    switch (type()) {
        case Type::Null:
            out += "null";
            break;
        case Type::Boolean:
            out += u_.b ? "true" : "false";
            break;
        case Type::Integer: {
            char buf[24];
            auto r = std::to_chars(buf, buf + sizeof buf, u_.i);
            out.append(buf, r.ptr);
            break;
        }
        case Type::Number:
            writeNumber(out, u_.d);
            break;
        case Type::String:
            writeString(out, u_.s);
            break;
        case Type::Object:
            u_.o->write(out);
            break;
        case Type::Array:
            u_.a->write(out);
            break;
    }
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
    // Names of another length are passed over without a call.
    return member.size() == name.size() && equalsIgnoreCase(member, name);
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
    if (!index_.empty()) {
        if (members_.size() * 2 > index_.size())
            buildIndex();
        else
            indexPlace(members_.size() - 1);
    }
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
    out += '{';
    bool first = true;
    for (const auto& [name, value] : members_) {
        if (!first) out += ',';
        first = false;
        writeString(out, name);
        out += ':';
        value.write(out);
    }
    out += '}';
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
    out += '[';
    bool first = true;
    for (const auto& v : values_) {
        if (!first) out += ',';
        first = false;
        v.write(out);
    }
    out += ']';
}

// ---------------------------------------------------------------------------------------------
// Output helpers

void writeString(std::string& out, std::string_view text) {
    static const char* hex = "0123456789abcdef";
    out += '"';
    const char* p = text.data();
    const char* end = p + text.size();
    const char* run = p;  // start of the bytes that need no escape
    for (; p != end; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        const char* esc = nullptr;
        char uesc[7];
        switch (c) {
            case '"':
                esc = "\\\"";
                break;
            case '\\':
                esc = "\\\\";
                break;
            case '/':
                esc = "\\/";
                break;
            case '\b':
                esc = "\\b";
                break;
            case '\f':
                esc = "\\f";
                break;
            case '\n':
                esc = "\\n";
                break;
            case '\r':
                esc = "\\r";
                break;
            case '\t':
                esc = "\\t";
                break;
            default:
                if (c < 0x20) {
                    uesc[0] = '\\';
                    uesc[1] = 'u';
                    uesc[2] = '0';
                    uesc[3] = '0';
                    uesc[4] = hex[c >> 4];
                    uesc[5] = hex[c & 15];
                    uesc[6] = 0;
                    esc = uesc;
                }
                break;
        }
        if (esc) {
            out.append(run, p);
            out += esc;
            run = p + 1;
        }
    }
    out.append(run, end);
    out += '"';
}

void writeNumber(std::string& out, double d) {
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    if (d == 0) {  // also turns -0 into 0
        out += '0';
        return;
    }
    // Below 1e15 (money, quantities, rates) a number carries at most 15 significant digits, as
    // the program shows and stores its numbers: the binary residue of a sum or a product
    // (8.280000000000001, 0.30000000000000004) is not a place of the value. The digits written
    // are the shortest that read back as the double nearest that 15-digit decimal.
    char buf[64];
    if (std::fabs(d) < 1e15) {
        const auto quinze = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific, 14);
        std::from_chars(buf, quinze.ptr, d);
    }
    // Plain decimals from 1e-6 up to (not including) 1e15, so every integral value written without
    // an exponent is exact in an int64 reader; outside that range "1.5e+20", "1e-7". Digits are the
    // shortest that read back as the same double.
    auto sci = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::scientific);
    const char* end = sci.ptr;
    const char* e = static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(end - buf)));
    int exponent = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
    if (exponent >= -6 && exponent < 15) {
        auto fixed = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
        out.append(buf, static_cast<std::size_t>(fixed.ptr - buf));
        return;
    }
    const char* exp = e + 2;  // after "e" and its sign
    out.append(buf, static_cast<std::size_t>(exp - buf));
    while (exp + 1 < end && *exp == '0')
        ++exp;
    out.append(exp, static_cast<std::size_t>(end - exp));
}

// ---------------------------------------------------------------------------------------------
// Parsing: nlohmann's SAX reader feeding our containers.

namespace {

constexpr std::size_t kMaxDepth = 512;

// The values of the reader's plain tokens, one rule for the DOM and the stream.
Value integerValue(nlohmann::json::number_integer_t val) {
    return Value(static_cast<long long>(val));
}
Value unsignedValue(nlohmann::json::number_unsigned_t val) {
    return Value(static_cast<unsigned long long>(val));
}
Value floatValue(nlohmann::json::number_float_t val) {
    return Value(static_cast<double>(val));
}

class DomBuilder : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit DomBuilder(Value& root) : root_(root) {}

    bool null() override {
        place(Value());
        return true;
    }
    bool boolean(bool val) override {
        place(Value(val));
        return true;
    }
    bool number_integer(number_integer_t val) override {
        place(integerValue(val));
        return true;
    }
    bool number_unsigned(number_unsigned_t val) override {
        place(unsignedValue(val));
        return true;
    }
    bool number_float(number_float_t val, const string_t&) override {
        place(floatValue(val));
        return true;
    }
    bool string(string_t& val) override {
        place(Value(std::move(val)));
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        if (stack_.size() >= kMaxDepth) return false;
        Value& v = place(Value(Object()));
        stack_.push_back({&v.asObject(), nullptr});
        return true;
    }
    bool key(string_t& val) override {
        key_ = std::move(val);
        return true;
    }
    bool end_object() override {
        stack_.pop_back();
        return true;
    }
    bool start_array(std::size_t) override {
        if (stack_.size() >= kMaxDepth) return false;
        Value& v = place(Value(Array()));
        stack_.push_back({nullptr, &v.asArray()});
        return true;
    }
    bool end_array() override {
        stack_.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string&,
                     const nlohmann::detail::exception& ex) override {
        std::string msg = ex.what();
        // nlohmann prefixes its messages with "[json.exception.parse_error.101] "; keep the text.
        auto close = msg.find("] ");
        if (close != std::string::npos) msg = msg.substr(close + 2);
        // nlohmann counts the bytes read, the failing one included; we report its offset.
        throw ParseError("JSON inválido: " + msg, position > 0 ? position - 1 : 0);
    }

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

// Offset of the bracket that opens level kMaxDepth + 1 (strings skipped).
std::size_t tooDeepOffset(std::string_view text) {
    std::size_t depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDepth) return i;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return text.size();
}

// nlohmann's reader takes a NUL byte outside a string for the end of the input, so whatever
// followed one would go unread. No JSON text holds a raw NUL (inside a string it is a control
// character that must be escaped), so every input of the reader refuses one where it reads it: the
// same rule for a text and for a file.
[[noreturn]] void refuseNul(std::size_t offset) {
    throw ParseError("JSON inválido: byte nulo no texto", offset);
}

// A text as the input of nlohmann's reader, one byte at a time.
class TextBytes {
  public:
    using char_type = char;
    using int_type = std::char_traits<char>::int_type;

    explicit TextBytes(std::string_view text)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()) {}

    int_type get_character() {
        if (p_ == end_) return std::char_traits<char>::eof();
        const char c = *p_++;
        if (c == '\0') [[unlikely]]
            refuseNul(static_cast<std::size_t>(p_ - 1 - begin_));
        return std::char_traits<char>::to_int_type(c);
    }

  private:
    const char* begin_;
    const char* p_;
    const char* end_;
};

}  // namespace

Value parse(std::string_view text) {
    Value root;
    DomBuilder builder(root);
    // Strict: only white space after the value.
    if (!nlohmann::detail::parser<nlohmann::json, TextBytes>(TextBytes(text)).sax_parse(&builder, true)) {
        // The only refusal left to the builder: nesting deeper than any document we exchange, which
        // would also exhaust the stack when the value is copied, written or destroyed.
        throw ParseError("JSON inválido: mais de " + std::to_string(kMaxDepth) + " níveis de aninhamento",
                         tooDeepOffset(text));
    }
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

// The file's bytes through a fixed buffer, refilled in place, as the input of nlohmann's reader:
// its lexer takes one byte at a time from get_character(), which reads straight from the buffer
// and goes to the file only when the buffer is spent. The input lives inside the reader (moved
// in); it tells the file where it is, so the file can name the offset of the byte last read.
class FileBytes {
  public:
    explicit FileBytes(const std::filesystem::path& file) : f_(std::fopen(file.c_str(), "rb")) {
        if (!f_) throw std::runtime_error("não foi possível ler " + file.string());
    }
    ~FileBytes() { std::fclose(f_); }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;

    class Input {
      public:
        using char_type = char;
        using int_type = std::char_traits<char>::int_type;

        explicit Input(FileBytes& bytes) : bytes_(&bytes), p_(bytes.buffer_), end_(bytes.buffer_) {
            bytes_->input_ = this;
        }
        Input(Input&& other) noexcept : bytes_(other.bytes_), p_(other.p_), end_(other.end_) {
            bytes_->input_ = this;
        }
        Input(const Input&) = delete;
        Input& operator=(const Input&) = delete;
        Input& operator=(Input&&) = delete;
        ~Input() = default;

        int_type get_character() {
            if (p_ == end_ && !bytes_->refill(p_, end_)) [[unlikely]]
                return std::char_traits<char>::eof();
            const char c = *p_++;
            if (c == '\0') [[unlikely]]
                refuseNul(bytes_->consumed() - 1);
            return std::char_traits<char>::to_int_type(c);
        }

      private:
        friend class FileBytes;
        FileBytes* bytes_;
        const char* p_;
        const char* end_;
    };

    // Bytes handed out so far.
    std::size_t consumed() const {
        return before_ + static_cast<std::size_t>((input_ ? input_->p_ : buffer_) - buffer_);
    }

  private:
    // The next piece of the file into the buffer; false at its end.
    bool refill(const char*& p, const char*& end) {
        if (std::ferror(f_)) throw std::runtime_error("falha ao ler o arquivo");
        before_ += static_cast<std::size_t>(end - buffer_);
        const std::size_t n = std::fread(buffer_, 1, sizeof buffer_, f_);
        if (n == 0 && std::ferror(f_)) throw std::runtime_error("falha ao ler o arquivo");
        p = buffer_;
        end = buffer_ + n;
        return n > 0;
    }

    std::FILE* f_;
    const Input* input_ = nullptr;
    char buffer_[1 << 16];
    std::size_t before_ = 0;  // bytes of the buffers already passed
};

// Tells the handler what the document holds; containers the handler takes whole go through the
// same builder as parse().
class StreamReader : public nlohmann::json_sax<nlohmann::json> {
  public:
    StreamReader(StreamHandler& handler, const FileBytes& bytes) : handler_(handler), bytes_(bytes) {}

    bool null() override {
        if (whole_) return whole_->null();
        return plain(Value());
    }
    bool boolean(bool val) override {
        if (whole_) return whole_->boolean(val);
        return plain(Value(val));
    }
    bool number_integer(number_integer_t val) override {
        if (whole_) return whole_->number_integer(val);
        return plain(integerValue(val));
    }
    bool number_unsigned(number_unsigned_t val) override {
        if (whole_) return whole_->number_unsigned(val);
        return plain(unsignedValue(val));
    }
    bool number_float(number_float_t val, const string_t& text) override {
        if (whole_) return whole_->number_float(val, text);
        return plain(floatValue(val));
    }
    // Texts and names inside a container taken whole are copied: the reader's own buffer keeps
    // its room for the next one. A plain text is handed over from that buffer.
    bool string(string_t& val) override {
        if (whole_) {
            string_t copia(val);
            return whole_->string(copia);
        }
        if (handler_.plain(depth_, key_)) handler_.text(depth_, key_, val);
        key_.clear();
        return true;
    }
    bool binary(binary_t&) override { return false; }
    bool key(string_t& val) override {
        if (whole_) {
            string_t copia(val);
            return whole_->key(copia);
        }
        // The reader clears its buffer before the next token: the two trade their room.
        key_.swap(val);
        return true;
    }
    bool start_object(std::size_t n) override { return start(Type::Object, n); }
    bool end_object() override { return end(Type::Object); }
    bool start_array(std::size_t n) override { return start(Type::Array, n); }
    bool end_array() override { return end(Type::Array); }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& ex) override {
        Value ignored;
        return DomBuilder(ignored).parse_error(position, token, ex);
    }

  private:
    // A plain value outside a container taken whole.
    bool plain(Value&& v) {
        if (handler_.plain(depth_, key_)) handler_.value(depth_, key_, std::move(v));
        key_.clear();
        return true;
    }

    bool start(Type type, std::size_t n) {
        if (depth_ + inside_ >= kMaxDepth) {
            // The bracket just read opens the level past the limit.
            throw ParseError("JSON inválido: mais de " + std::to_string(kMaxDepth) + " níveis de aninhamento",
                             bytes_.consumed() - 1);
        }
        if (whole_) {
            ++inside_;
            return type == Type::Object ? whole_->start_object(n) : whole_->start_array(n);
        }
        if (handler_.open(depth_, key_, type)) {
            taken_ = Value();
            whole_.emplace(taken_);
            takenName_ = std::move(key_);
            inside_ = 1;
            key_.clear();
            return type == Type::Object ? whole_->start_object(n) : whole_->start_array(n);
        }
        ++depth_;
        key_.clear();
        return true;
    }

    bool end(Type type) {
        if (whole_) {
            if (--inside_ > 0) return type == Type::Object ? whole_->end_object() : whole_->end_array();
            whole_.reset();
            handler_.value(depth_, takenName_, std::move(taken_));
            taken_ = Value();
            return true;
        }
        handler_.close(--depth_);
        return true;
    }

    StreamHandler& handler_;
    const FileBytes& bytes_;
    std::size_t depth_ = 0;   // depth of the next value outside a container taken whole
    std::size_t inside_ = 0;  // open levels of the container taken whole
    std::string key_;
    std::string takenName_;
    Value taken_;
    std::optional<DomBuilder> whole_;
};

}  // namespace

void parseFile(const std::filesystem::path& file, StreamHandler& handler) {
    FileBytes bytes(file);
    StreamReader reader(handler, bytes);
    // nlohmann::json::sax_parse with the reader built on our own input, as sax_parse builds it on
    // an iterator's: same lexer, same grammar, strict (only white space after the value).
    nlohmann::detail::parser<nlohmann::json, FileBytes::Input>(FileBytes::Input(bytes))
        .sax_parse(&reader, true);
}

}  // namespace pdv::platform::json
