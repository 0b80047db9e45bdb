// A strict JSON reader for the tests: the grammar of RFC 8259 (no trailing
// commas, no comments, no duplicate keys, control characters only escaped),
// into a small tree. \u escapes below 0x100 give the single byte, others
// their UTF-8 form.
#ifndef KV_TEST_JSONCHECK_H
#define KV_TEST_JSONCHECK_H

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace jsoncheck {

// One node of the parsed tree. kind says which of the other fields holds the value; the rest keep
// their defaults, and reading one that doesn't match kind is not checked.
struct Value
{
    enum class Kind
    {
        Null,
        Bool,
        Number,
        String,
        Array,
        Object
    };
    Kind kind = Kind::Null;
    bool b = false;
    double num = 0;
    std::string str;
    std::vector<Value> items;      // arrays; the members' values of objects
    // Runs parallel to items: keys[i] names items[i], so both must grow together.
    std::vector<std::string> keys; // objects: the members' keys, in order

    bool IsArray() const { return kind == Kind::Array; }
    bool IsObject() const { return kind == Kind::Object; }
    // A linear scan. The reader calls it for each key it reads, so the cost of an object grows
    // with the square of its member count.
    bool Has(const std::string& key) const
    {
        for (const std::string& k : keys)
            if (k == key)
                return true;
        return false;
    }
    // The member, or a null value when there is none.
    const Value& operator[](const std::string& key) const
    {
        // Static because a reference to it is returned and must outlive the call. Lookups can
        // therefore be chained: if "a" is missing, v["a"]["b"] asks this null value, which is no
        // object, and gets it again. A member that is literally null looks the same; Has tells the
        // two apart.
        static const Value s_null;
        if (kind != Kind::Object)
            return s_null;
        for (std::size_t i = 0; i < keys.size(); ++i)
            if (keys[i] == key)
                return items[i];
        return s_null;
    }
};

// Recursive descent over one string with one shared position. Each parsing method starts at the
// first character of its construct and leaves m_pos just past it; on failure it returns false with
// m_error set and m_pos where reading stopped. The position is never reset, so a Reader serves one
// document.
class Reader
{
  public:
    explicit Reader(const std::string& s) : m_s(s) {}

    // Expects a default-constructed v, since arrays and objects append to what it holds and null
    // sets nothing. After a failure v may hold part of the tree.
    bool Document(Value& v, std::string& error)
    {
        Space();
        if (!Parse(v, 0)) {
            error = m_error + " at byte " + std::to_string(m_pos);
            return false;
        }
        Space();
        if (m_pos != m_s.size()) {
            error = "text after the document at byte " + std::to_string(m_pos);
            return false;
        }
        return true;
    }

  private:
    bool Fail(const char* sz)
    {
        m_error = sz;
        return false;
    }
    // Just these four characters count; isspace would also let vertical tab and form feed through.
    void Space()
    {
        while (m_pos < m_s.size() && (m_s[m_pos] == ' ' || m_s[m_pos] == '\n' ||
                                      m_s[m_pos] == '\r' || m_s[m_pos] == '\t'))
            ++m_pos;
    }
    bool Literal(const char* sz)
    {
        const std::string lit(sz);
        // compare shortens the range at the end of the text, so a cut-off "tru" is simply unequal.
        // What follows the word is left to the caller: "truex" passes here and fails on the "x".
        if (m_s.compare(m_pos, lit.size(), lit) != 0)
            return Fail("bad literal");
        m_pos += lit.size();
        return true;
    }
    bool Parse(Value& v, int nDepth)
    {
        // Bounds the recursion, and with it the stack. The root is at depth 0 and each container
        // parses its contents one deeper, so a value at depth 64 is read and one at 65 fails.
        if (nDepth > 64)
            return Fail("nested too deeply");
        if (m_pos >= m_s.size())
            return Fail("value expected");
        const char c = m_s[m_pos];
        if (c == '{')
            return Object(v, nDepth);
        if (c == '[')
            return Array(v, nDepth);
        if (c == '"') {
            v.kind = Value::Kind::String;
            return String(v.str);
        }
        if (c == 't' || c == 'f') {
            v.kind = Value::Kind::Bool;
            v.b = c == 't';
            return Literal(v.b ? "true" : "false");
        }
        // Leaves kind alone: it relies on a fresh Value already being Null.
        if (c == 'n')
            return Literal("null");
        // Any other character ends up here, so the "]" in "[1,]" is reported as a bad number.
        return Number(v);
    }
    bool Digits()
    {
        const std::size_t n = m_pos;
        // The cast matters because isdigit is undefined for negative values, which bytes from 0x80
        // up have where char is signed.
        while (m_pos < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_pos])))
            ++m_pos;
        return m_pos > n;
    }
    bool Number(Value& v)
    {
        const std::size_t nStart = m_pos;
        if (m_pos < m_s.size() && m_s[m_pos] == '-')
            ++m_pos;
        // A leading zero is the whole integer part: "012" yields 0 and stops at the "1", which the
        // caller then rejects.
        if (m_pos < m_s.size() && m_s[m_pos] == '0')
            ++m_pos;
        else if (!Digits())
            return Fail("bad number");
        if (m_pos < m_s.size() && m_s[m_pos] == '.') {
            ++m_pos;
            if (!Digits())
                return Fail("bad fraction");
        }
        if (m_pos < m_s.size() && (m_s[m_pos] == 'e' || m_s[m_pos] == 'E')) {
            ++m_pos;
            if (m_pos < m_s.size() && (m_s[m_pos] == '+' || m_s[m_pos] == '-'))
                ++m_pos;
            if (!Digits())
                return Fail("bad exponent");
        }
        v.kind = Value::Kind::Number;
        // The grammar has been checked by now, so strtod never sees the forms it would accept
        // beyond JSON, such as hex or "inf".
        v.num = std::strtod(m_s.substr(nStart, m_pos - nStart).c_str(), nullptr);
        return true;
    }
    bool Hex4(unsigned& u)
    {
        if (m_pos + 4 > m_s.size())
            return Fail("short \\u escape");
        u = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_s[m_pos++];
            u <<= 4;
            if (c >= '0' && c <= '9')
                u |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f')
                u |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                u |= static_cast<unsigned>(c - 'A' + 10);
            else
                return Fail("bad \\u escape");
        }
        return true;
    }
    bool String(std::string& out)
    {
        // The caller has already seen the quote, so it is skipped unchecked.
        ++m_pos; // the opening quote
        out.clear();
        while (m_pos < m_s.size()) {
            // Plain characters a run at a time: documents of megabytes.
            std::size_t nEnd = m_pos;
            while (nEnd < m_s.size() && m_s[nEnd] != '"' && m_s[nEnd] != '\\' &&
                   static_cast<unsigned char>(m_s[nEnd]) >= 0x20)
                ++nEnd;
            out.append(m_s, m_pos, nEnd - m_pos);
            m_pos = nEnd;
            // Leaves the loop for the "unterminated string" failure below.
            if (m_pos >= m_s.size())
                break;
            const unsigned char c = static_cast<unsigned char>(m_s[m_pos++]);
            if (c == '"')
                return true;
            if (c < 0x20)
                return Fail("control character in a string");
            if (c != '\\') {
                out += static_cast<char>(c);
                continue;
            }
            if (m_pos >= m_s.size())
                break;
            const char e = m_s[m_pos++];
            switch (e) {
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            case '/':
                out += '/';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'u': {
                unsigned u = 0;
                if (!Hex4(u))
                    return false;
                if (u < 0x100) {
                    out += static_cast<char>(u);
                } else if (u < 0x800) {
                    // Two bytes: 0x3B1 becomes CE B1.
                    out += static_cast<char>(0xC0 | (u >> 6));
                    out += static_cast<char>(0x80 | (u & 0x3F));
                } else {
                    // Three bytes: 0x20AC becomes E2 82 AC.
                    out += static_cast<char>(0xE0 | (u >> 12));
                    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (u & 0x3F));
                }
                break;
            }
            default:
                return Fail("bad escape");
            }
        }
        return Fail("unterminated string");
    }
    bool Array(Value& v, int nDepth)
    {
        v.kind = Value::Kind::Array;
        ++m_pos;
        Space();
        // The empty array is settled before the loop, because inside it a value must follow, which
        // is what rules out a trailing comma.
        if (m_pos < m_s.size() && m_s[m_pos] == ']') {
            ++m_pos;
            return true;
        }
        for (;;) {
            // Must be new each time round, since Parse expects a default Value.
            Value item;
            Space();
            if (!Parse(item, nDepth + 1))
                return false;
            v.items.push_back(std::move(item));
            Space();
            if (m_pos < m_s.size() && m_s[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_s.size() && m_s[m_pos] == ']') {
                ++m_pos;
                return true;
            }
            return Fail("',' or ']' expected");
        }
    }
    bool Object(Value& v, int nDepth)
    {
        v.kind = Value::Kind::Object;
        ++m_pos;
        Space();
        if (m_pos < m_s.size() && m_s[m_pos] == '}') {
            ++m_pos;
            return true;
        }
        for (;;) {
            Space();
            if (m_pos >= m_s.size() || m_s[m_pos] != '"')
                return Fail("key expected");
            std::string key;
            if (!String(key))
                return false;
            if (v.Has(key))
                return Fail("duplicate key");
            Space();
            if (m_pos >= m_s.size() || m_s[m_pos] != ':')
                return Fail("':' expected");
            ++m_pos;
            Space();
            Value member;
            if (!Parse(member, nDepth + 1))
                return false;
            // Stored only once the member has parsed, which keeps keys and items the same length
            // even on failure.
            v.keys.push_back(std::move(key));
            v.items.push_back(std::move(member));
            Space();
            if (m_pos < m_s.size() && m_s[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_s.size() && m_s[m_pos] == '}') {
                ++m_pos;
                return true;
            }
            return Fail("',' or '}' expected");
        }
    }

    // A reference, not a copy: the text must outlive the Reader.
    const std::string& m_s;
    std::size_t m_pos = 0;
    std::string m_error;
};

// Entry point for the tests. v should be default-constructed; error is written only on failure.
inline bool Parse(const std::string& s, Value& v, std::string& error)
{
    return Reader(s).Document(v, error);
}

} // namespace jsoncheck

#endif
