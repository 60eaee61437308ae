// The JSON object model every part of the program works with.
//
// Rules that differ from a plain JSON library, on purpose:
//  - objects keep their members in insertion order, and duplicate names are kept;
//  - member lookup ignores ASCII case ("Nome" finds "nome"); an object of more than a few members
//    is looked up through an index of its names (built at the first lookup that may change the
//    object, kept exact as members are added, removed or renamed), so a lookup in a wide row
//    costs the same as in a small one;
//  - reading a member that an object lacks (operator[] on a non-const object) appends it with a
//    null value, so documents sent on carry the members that were read; code that must know
//    whether a member exists asks contains()/indexOf() first;
//  - null reads as empty text, 0 or false; read as an object or array it gives an empty one that
//    is written as null until something is put into it;
//  - text that is not a number raises ConversionError when read as a number;
//  - integers are held as exact 64-bit values, other numbers as doubles;
//  - output is compact, numbers use "." and at most 15 significant digits below 1e15, "/" is
//    written "\/", other bytes go out as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pdv::platform::json {

class Object;
class Array;
class Writer;

enum class Type { Null, Boolean, Integer, Number, String, Object, Array };
// The kinds that own storage come last (Value's inline moves and destructor test for them so).
static_assert(Type::String > Type::Number && Type::Object > Type::String && Type::Array > Type::String);

// Raised when a value cannot be read as the asked type (text that is not a number, an object read
// as a number, ...).
class ConversionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Raised by parse() for malformed text; position is the byte offset where the reader stopped: the
// offending byte, or the text's size when the text ends too soon. Nesting deeper than 512 levels is
// refused as malformed.
class ParseError : public std::runtime_error {
  public:
    ParseError(const std::string& what, std::size_t position)
        : std::runtime_error(what), position_(position) {}
    std::size_t position() const { return position_; }

  private:
    std::size_t position_;
};

class Value {
  public:
    Value() noexcept : type_(Type::Null) {}
    Value(std::nullptr_t) noexcept : type_(Type::Null) {}
    Value(bool b) noexcept : type_(Type::Boolean) { u_.b = b; }
    Value(int i) noexcept : type_(Type::Integer) { u_.i = i; }
    Value(long i) noexcept : type_(Type::Integer) { u_.i = i; }
    Value(long long i) noexcept : type_(Type::Integer) { u_.i = i; }
    Value(unsigned i) noexcept : type_(Type::Integer) { u_.i = i; }
    Value(unsigned long i);
    Value(unsigned long long i);
    Value(double d) noexcept : type_(Type::Number) { u_.d = d; }
    Value(const char* s);
    Value(std::string s);
    Value(std::string_view s);
    Value(Object o);
    Value(Array a);

    Value(const Value& other);
    // A value is moved and let go of many times over while documents are built: these are inline,
    // and a number, a boolean or null goes without a call.
    Value(Value&& other) noexcept : type_(Type::Null) {
        if (other.type_ >= Type::String) {
            moveFrom(std::move(other));
            return;
        }
        // A scalar is never an implicit container: only its kind and value move.
        type_ = other.type_;
        copyScalar(other);
        other.type_ = Type::Null;
        other.u_.i = 0;
    }
    Value& operator=(const Value& other);
    Value& operator=(Value&& other) noexcept;
    ~Value() {
        if (type_ >= Type::String) destroy();
    }

    // Type as the document would be written: an implicit container that is still empty is Null.
    Type type() const;
    bool isNull() const { return type() == Type::Null; }
    bool isBoolean() const { return type_ == Type::Boolean; }
    bool isInteger() const { return type_ == Type::Integer; }
    bool isNumber() const { return type_ == Type::Integer || type_ == Type::Number; }
    bool isString() const { return type_ == Type::String; }
    bool isObject() const { return type() == Type::Object; }
    bool isArray() const { return type() == Type::Array; }

    // Reading. Null gives "", 0, false. A number reads as text in its JSON form; an object or
    // array reads as text in its JSON form. Text reads as a number when it holds one (blanks
    // around it allowed, "." as decimal separator), otherwise ConversionError.
    std::string asString() const;
    int64_t asInteger() const;  // numbers are truncated towards zero
    double asNumber() const;
    bool asBoolean() const;  // text "true" (any case) or a non-zero number is true

    // Null (and a missing member, which reads as null) turns into an empty container that stays
    // written as null while it has no members or elements.
    Object& asObject();
    Array& asArray();
    const Object& asObject() const;  // null gives a shared empty object
    const Array& asArray() const;

    // Raw access for code that already checked the type.
    const std::string& stringRef() const;
    // Makes the value the text s (which must not lie inside this value); a value that holds a
    // text keeps its room, for code that fills the same values again and again.
    void assignText(std::string_view s);

    std::string toJson() const;
    void write(std::string& out) const;

    friend bool operator==(const Value& a, const Value& b);
    friend class Writer;

  private:
    // Takes the boolean or number other holds (nothing for null); other holds no storage.
    void copyScalar(const Value& other) noexcept {
        switch (other.type_) {
            case Type::Boolean:
                u_.b = other.u_.b;
                break;
            case Type::Integer:
                u_.i = other.u_.i;
                break;
            case Type::Number:
                u_.d = other.u_.d;
                break;
            default:
                break;
        }
    }
    void destroy() noexcept;
    void copyFrom(const Value& other);
    void moveFrom(Value&& other) noexcept;

    Type type_;
    bool implicit_ = false;  // container made by reading a null; written as null while empty
    union U {
        U() noexcept : i(0) {}
        ~U() {}
        bool b;
        int64_t i;
        double d;
        std::string s;
        Object* o;
        Array* a;
    } u_;
};

class Object {
  public:
    using Member = std::pair<std::string, Value>;

    Object() = default;
    Object(std::initializer_list<Member> members) : members_(members) {}

    std::size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    void reserve(std::size_t n) { members_.reserve(n); }

    // Index of the first member of that name (ASCII case ignored), -1 when absent.
    int indexOf(std::string_view name) const;
    bool contains(std::string_view name) const { return indexOf(name) >= 0; }
    Value* find(std::string_view name);
    const Value* find(std::string_view name) const;

    // Reads a member; a missing one is appended with a null value.
    Value& operator[](std::string_view name);
    // Reads a member without adding it: a missing one reads as null.
    const Value& operator[](std::string_view name) const;

    // Appends a member; a member of the same name is kept (duplicates are allowed).
    Value& put(std::string name, Value value);
    // put() of a name the caller keeps (a query's column names, the same for every row): the name
    // is copied straight into the new member.
    Value& putCopying(const std::string& name, Value&& value);
    // Replaces the value of the first member of that name, or appends it.
    Value& set(std::string_view name, Value value);
    // Removes the first member of that name; false when there is none.
    bool remove(std::string_view name);
    // Removes every member of that name; how many there were.
    std::size_t removeAll(std::string_view name);
    // Keeps the first n members; the ones past them go.
    void truncate(std::size_t n);
    void clear() {
        members_.clear();
        index_.clear();
    }

    const std::string& name(std::size_t i) const { return members_[i].first; }
    Value& value(std::size_t i) { return members_[i].second; }
    const Value& value(std::size_t i) const { return members_[i].second; }

    // Gives this object model's name index (built there first), for objects whose members have
    // model's names in the same order, such as the rows of one query: hashing every name again for
    // each of many large rows costs more than the comparison that proves them alike. An object
    // whose names differ from model's, or that is too small to be indexed, is left as it was.
    void indexLike(Object& model);

    // Changes the name of member i, keeping its place. A name is changed only through here: the
    // members reached by the iterators below may have their values changed, not their names.
    void rename(std::size_t i, std::string name);

    // Iterating a non-const object sets the name index aside (it is built again by the next
    // lookup that needs it).
    auto begin() {
        dropIndex();
        return members_.begin();
    }
    auto end() {
        dropIndex();
        return members_.end();
    }
    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }

    // Typed shortcuts for operator[](name).asX().
    std::string str(std::string_view name) { return (*this)[name].asString(); }
    int64_t integer(std::string_view name) { return (*this)[name].asInteger(); }
    double number(std::string_view name) { return (*this)[name].asNumber(); }
    bool boolean(std::string_view name) { return (*this)[name].asBoolean(); }
    Object& obj(std::string_view name) { return (*this)[name].asObject(); }
    Array& arr(std::string_view name) { return (*this)[name].asArray(); }

    std::string toJson() const;
    void write(std::string& out) const;

    friend bool operator==(const Object& a, const Object& b) { return a.members_ == b.members_; }

  private:
    // The name index: open addressing over the ASCII-folded names, each slot 0 (empty) or the
    // place + 1 of the first member of its name. Built by the non-const lookups once the object
    // has more than kIndexFrom members, so that concurrent readers of a const object never build
    // it; a const lookup uses it when it is there and reads the members in turn otherwise.
    static constexpr std::size_t kIndexFrom = 12;
    int scan(std::string_view name) const;
    int lookup(std::string_view name) const;
    int lookupBuilding(std::string_view name);
    void buildIndex();
    void dropIndex() noexcept { index_.clear(); }
    void indexPlace(std::size_t i);
    bool unindexPlace(std::size_t i);
    void erase(std::size_t i);
    Value& append(std::string name, Value value);
    void indexLast();

    std::vector<Member> members_;
    std::vector<uint32_t> index_;
};

class Array {
  public:
    Array() = default;
    Array(std::initializer_list<Value> values) : values_(values) {}

    std::size_t size() const { return values_.size(); }
    bool empty() const { return values_.empty(); }
    void reserve(std::size_t n) { values_.reserve(n); }

    Value& operator[](std::size_t i) { return values_[i]; }
    const Value& operator[](std::size_t i) const { return values_[i]; }

    Value& add(Value value);
    Object& addObject();
    Array& addArray();
    void removeAt(std::size_t i) { values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(i)); }
    void clear() { values_.clear(); }

    auto begin() { return values_.begin(); }
    auto end() { return values_.end(); }
    auto begin() const { return values_.begin(); }
    auto end() const { return values_.end(); }

    std::string toJson() const;
    void write(std::string& out) const;

    friend bool operator==(const Array& a, const Array& b) { return a.values_ == b.values_; }

  private:
    std::vector<Value> values_;
};

// Writes JSON text at the end of a string. The text is gathered in the writer's own buffer and
// appended to the string a buffer at a time, and whatever is left when the writer goes; a piece
// longer than half the buffer goes to the string at once. Nothing else may change or write to the
// string while a writer is on it (so no write(out) of the same string meanwhile).
class Writer {
  public:
    explicit Writer(std::string& out) noexcept : out_(out) {}
    ~Writer() { flush(); }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    void value(const Value& v);
    void object(const Object& o);
    void array(const Array& a);
    // A member's name in quotes, with the byte before it ("{" or ",") and the ":" after it.
    void name(std::string_view name, char before);
    // As writeString and writeNumber below.
    void string(std::string_view text);
    void number(double d);
    void integer(int64_t i);
    // Bytes that go out as they are: the punctuation between values.
    void raw(char c) {
        room(1);
        *p_++ = c;
    }
    void raw(std::string_view bytes);
    void raw(std::size_t n, char c);
    // Appends what the buffer holds to the string.
    void flush();

  private:
    static constexpr std::size_t kBuffer = 4096;
    // Room for n more bytes in the buffer (n at most kBuffer).
    void room(std::size_t n) {
        if (static_cast<std::size_t>(buf_ + kBuffer - p_) < n) flush();
    }
    void text(std::string_view text, char before, char after);
    void numberGeneral(double d);
    bool shortDecimal(double d);

    std::string& out_;
    char* p_ = buf_;  // the next byte to write
    char buf_[kBuffer];
};

// Parses JSON text. Raises ParseError on malformed text; only white space may follow the value.
Value parse(std::string_view text);
// Parses text that must hold an object (ParseError otherwise).
Object parseObject(std::string_view text);
// Parses text that must hold an array (ParseError otherwise).
Array parseArray(std::string_view text);

// Writes text as a JSON string literal (quotes included) with the escaping rules above.
void writeString(std::string& out, std::string_view text);
// Writes a number the way documents carry it: below 1e15 at most 15 significant digits, so a
// money or quantity value goes out with its places and never a binary residue (8.280000000000001
// is written 8.28); the shortest text that reads back as the double it stands for; integers
// without ".0", plain decimals for magnitudes from 1e-6 up to 1e15 ("100000", "0.000001") and an
// exponent outside them ("1e+20", "1e-7"); NaN and infinities are written as null.
void writeNumber(std::string& out, double d);

// ASCII-only case-insensitive comparison, the rule for member names and column names.
bool equalsIgnoreCase(std::string_view a, std::string_view b) noexcept;

}  // namespace pdv::platform::json
