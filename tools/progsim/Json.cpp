/*
 * Builds, reads and writes JSON values. Parsing runs one recursive pass over the text: each value
 * function starts at a shared position, moves it past what it consumed and returns a finished
 * Json, while a stack of keys and indexes records where the pass stands. The first fault throws
 * JsonError with line, column and that location, so a caller gets a whole document or nothing.
 * Writing walks the tree the same way and appends to one string. Numbers keep their source text
 * beside the double, so what was read is written back digit for digit.
 */
#include "Json.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

namespace progsim {

// A default Json is Null, so each factory starts from one and sets just the kind and the fields
// that kind uses. The other fields keep their defaults, and an accessor for the wrong kind returns
// those defaults instead of failing.
Json Json::boolean(bool b) {
    Json j;
    j.kind_ = Bool;
    j.b_ = b;
    return j;
}
// The text is cut to six significant digits while the double stays exact: 1234567.0 is written as
// 1.23457e+06, though as_number() still gives 1234567. Whole counts belong in integer().
Json Json::number(double v) {
    Json j;
    j.kind_ = Number;
    j.num_ = v;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    j.str_ = buf;
    return j;
}
Json Json::number_text_of(double v, const std::string& text) {
    Json j;
    j.kind_ = Number;
    j.num_ = v;
    j.str_ = text;
    return j;
}
// The text is made from the integer, not from the double, which is exact only up to 2^53:
// 9007199254740993 becomes 9007199254740992 in num_ but is written with its own digits.
Json Json::integer(std::int64_t v) {
    Json j;
    j.kind_ = Number;
    j.num_ = static_cast<double>(v);
    j.str_ = std::to_string(v);
    return j;
}
Json Json::string(const std::string& s) {
    Json j;
    j.kind_ = String;
    j.str_ = s;
    return j;
}
Json Json::array() {
    Json j;
    j.kind_ = Array;
    return j;
}
Json Json::object() {
    Json j;
    j.kind_ = Object;
    return j;
}

const char* Json::kind_name() const {
    switch (kind_) {
        case Null: return "null";
        case Bool: return "boolean";
        case Number: return "number";
        case String: return "string";
        case Array: return "array";
        case Object: return "object";
    }
    return "?";
}

// A linear search that returns null when the key is absent or the value is not an object. The
// pointer leads into members_, so a later set() or append() on this object can leave it dangling.
const Json* Json::find(const std::string& key) const {
    for (const auto& m : members_)
        if (m.first == key) return &m.second;
    return nullptr;
}

// An existing key keeps its place in the order and gets the new value; a new key goes to the end.
// This keeps keys unique, at the price of a scan for each call.
void Json::set(const std::string& key, Json v) {
    for (auto& m : members_) {
        if (m.first == key) {
            m.second = std::move(v);
            return;
        }
    }
    members_.emplace_back(key, std::move(v));
}

namespace {

class Parser {
public:
    explicit Parser(const std::string& t) : t_(t) {}

    Json document() {
        // A byte order mark before the text is ignored, as readers of JSON may.
        if (t_.compare(0, 3, "\xEF\xBB\xBF") == 0) p_ = 3;
        Json v = value(0);
        ws();
        if (p_ != t_.size()) fail("unexpected text after the document");
        return v;
    }

private:
    // Line and column are worked out only here, by rescanning from the start, so successful
    // parsing pays nothing for them. Columns count bytes, not characters. The location comes from
    // whatever is still on path_: ".sockets", "[0]" and ".dut" join to "sockets[0].dut" once the
    // leading dot is dropped.
    [[noreturn]] void fail(const std::string& what) {
        std::size_t line = 1, col = 1;
        for (std::size_t i = 0; i < p_ && i < t_.size(); ++i) {
            if (t_[i] == '\n') {
                ++line;
                col = 1;
            } else {
                ++col;
            }
        }
        std::string where;
        for (const std::string& k : path_) where += k;
        if (!where.empty() && where[0] == '.') where.erase(0, 1);
        throw JsonError("line " + std::to_string(line) + ", column " + std::to_string(col) +
                        (where.empty() ? std::string() : " (in " + quoted_value(where) + ")") +
                        ": " + what);
    }
    void ws() {
        while (p_ < t_.size() && (t_[p_] == ' ' || t_[p_] == '\t' || t_[p_] == '\n' || t_[p_] == '\r'))
            ++p_;
    }
    // Leading whitespace is consumed even when the character does not match, so after a false
    // result p_ stands on the next significant character or at the end.
    bool eat(char c) {
        ws();
        if (p_ < t_.size() && t_[p_] == c) {
            ++p_;
            return true;
        }
        return false;
    }
    void expect(char c) {
        if (!eat(c)) fail(std::string("expected '") + c + "'");
    }
    // Matches a prefix only, with no check for a word boundary: "trueish" yields true here and is
    // then refused by whoever looks at the text that follows. Near the end of the text compare()
    // sees a shorter piece and does not match.
    bool word(const char* w) {
        std::size_t n = std::char_traits<char>::length(w);
        if (t_.compare(p_, n, w) == 0) {
            p_ += n;
            return true;
        }
        return false;
    }

    Json value(int depth) {
        // Bounds the recursion, and with it the stack, whatever the input holds. The outermost
        // value has depth 0, so 65 nested empty arrays are accepted and a 66th is refused.
        if (depth > 64) fail("nesting too deep");
        ws();
        if (p_ >= t_.size()) fail("unexpected end of text");
        char c = t_[p_];
        if (c == '{') return object(depth);
        if (c == '[') return array(depth);
        if (c == '"') return Json::string(str());
        if (word("true")) return Json::boolean(true);
        if (word("false")) return Json::boolean(false);
        if (word("null")) return Json();
        if (c == '-' || (c >= '0' && c <= '9')) return num();
        fail("unexpected character");
    }

    // Messages name where the fault lies as the job file's keys do: "sockets[0].dut".
    Json object(int depth) {
        ++p_;
        Json o = Json::object();
        if (eat('}')) return o;
        std::set<std::string> keys;
        do {
            ws();
            if (p_ >= t_.size() || t_[p_] != '"') fail("expected a key in quotes");
            std::string k = str();
            // Checked before the key goes onto path_, so the message locates the enclosing object.
            // This check is also what lets append() below skip its own search.
            if (!keys.insert(k).second) fail("duplicate key " + quoted_value(k));
            path_.push_back("." + k);
            expect(':');
            Json v = value(depth + 1);
            ws();
            // Tested before the pop so that the message still names the member just read. At the
            // end of the text the test is skipped, and expect() reports the missing brace against
            // the enclosing object.
            if (p_ < t_.size() && t_[p_] != ',' && t_[p_] != '}')
                fail("expected ',' or '}' after the value");
            path_.pop_back();
            // A comma sends the loop back to demand another key, so a trailing comma as in
            // {"a":1,} is refused.
            o.append(std::move(k), std::move(v));
        } while (eat(','));
        expect('}');
        return o;
    }

    Json array(int depth) {
        ++p_;
        Json a = Json::array();
        if (eat(']')) return a;
        std::size_t i = 0;
        do {
            // The index is pushed before the element is read, so a fault in the first element is
            // reported at [0]. As in object(), the pop waits until the separator has been checked.
            path_.push_back("[" + std::to_string(i++) + "]");
            Json v = value(depth + 1);
            ws();
            if (p_ < t_.size() && t_[p_] != ',' && t_[p_] != ']')
                fail("expected ',' or ']' after the value");
            path_.pop_back();
            a.push(std::move(v));
        } while (eat(','));
        expect(']');
        return a;
    }

    // Encodes one code point in one to four bytes, the lead byte telling the length: 0xE9 gives C3
    // A9. Surrogates are not tested for, so the caller must have joined or refused them already.
    static void utf8(std::string& out, unsigned cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    // Four hexadecimal digits of a \u escape.
    unsigned hex4() {
        if (p_ + 4 > t_.size()) fail("bad \\u escape");
        unsigned cp = 0;
        for (int i = 0; i < 4; ++i) {
            char h = t_[p_++];
            cp <<= 4;
            if (h >= '0' && h <= '9') cp |= static_cast<unsigned>(h - '0');
            else if (h >= 'a' && h <= 'f') cp |= static_cast<unsigned>(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') cp |= static_cast<unsigned>(h - 'A' + 10);
            else fail("bad \\u escape");
        }
        return cp;
    }

    // One character of raw text from its first byte c (0x80 or above): a well-formed UTF-8
    // sequence (no overlong form, no surrogate, at most U+10FFFF) is copied, anything else
    // refused, as JSON text is UTF-8.
    void utf8_raw(std::string& out, unsigned char c) {
        unsigned n, cp;
        // C0 and C1 are left out because they could only begin overlong forms, and F5 upwards
        // because they would exceed U+10FFFF. n is the number of continuation bytes and cp starts
        // with the payload bits of the lead byte.
        if (c >= 0xC2 && c <= 0xDF) n = 1, cp = c & 0x1Fu;
        else if (c >= 0xE0 && c <= 0xEF) n = 2, cp = c & 0x0Fu;
        else if (c >= 0xF0 && c <= 0xF4) n = 3, cp = c & 0x07u;
        else fail("text is not UTF-8");
        if (p_ + n > t_.size()) fail("text is not UTF-8");
        for (unsigned i = 0; i < n; ++i) {
            const unsigned char k = static_cast<unsigned char>(t_[p_ + i]);
            if ((k & 0xC0u) != 0x80u) fail("text is not UTF-8");
            cp = (cp << 6) | (k & 0x3Fu);
        }
        static const unsigned kLeast[4] = {0, 0x80, 0x800, 0x10000};
        // The least value for each length catches the overlong forms that the lead byte lets
        // through: E0 80 80 decodes to 0, below 0x800. E2 82 AC decodes to 0x20AC and passes.
        if (cp < kLeast[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            fail("text is not UTF-8");
        out += static_cast<char>(c);
        out.append(t_, p_, n);
        p_ += n;
    }

    std::string str() {
        ++p_;  // opening quote
        std::string out;
        while (true) {
            if (p_ >= t_.size()) fail("unterminated string");
            char c = t_[p_++];
            if (c == '"') break;
            // The cast matters where char is signed: bytes from 0x80 up would be negative and be
            // taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) fail("control character in string");
            if (static_cast<unsigned char>(c) >= 0x80) {
                utf8_raw(out, static_cast<unsigned char>(c));
                continue;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (p_ >= t_.size()) fail("unterminated string");
            char e = t_[p_++];
            switch (e) {
                case '"': out += '"'; break;
                case '\\': out += '\\'; break;
                case '/': out += '/'; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    unsigned cp = hex4();
                    // A character beyond U+FFFF is written as a pair of surrogate escapes;
                    // half of a pair stands for no character.
                    if (cp >= 0xDC00 && cp <= 0xDFFF) fail("\\u escape of a lone low surrogate");
                    if (cp >= 0xD800 && cp <= 0xDBFF) {
                        if (!word("\\u")) fail("\\u escape of a lone high surrogate");
                        const unsigned low = hex4();
                        if (low < 0xDC00 || low > 0xDFFF)
                            fail("\\u escape of a lone high surrogate");
                        // Each half carries ten bits above 0x10000: D83D and DE00 give 0x10000 +
                        // 0xF400 + 0x200 = 0x1F600.
                        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    }
                    utf8(out, cp);
                    break;
                }
                default: fail("bad escape in string");
            }
        }
        return out;
    }

    bool digit() const { return p_ < t_.size() && t_[p_] >= '0' && t_[p_] <= '9'; }

    // A number as JSON writes it: an optional minus, 0 or digits without a leading zero, an
    // optional fraction and an optional exponent, each with at least one digit.
    Json num() {
        const std::size_t start = p_;
        if (t_[p_] == '-') ++p_;
        if (!digit()) fail("bad number");
        // Reading t_[p_] needs no bounds test here, since digit() has just confirmed that a
        // character is there.
        if (t_[p_] == '0') {
            ++p_;
            if (digit()) fail("bad number: leading zero");
        } else {
            while (digit()) ++p_;
        }
        if (p_ < t_.size() && t_[p_] == '.') {
            ++p_;
            if (!digit()) fail("bad number: no digit after the decimal point");
            while (digit()) ++p_;
        }
        if (p_ < t_.size() && (t_[p_] == 'e' || t_[p_] == 'E')) {
            ++p_;
            if (p_ < t_.size() && (t_[p_] == '+' || t_[p_] == '-')) ++p_;
            if (!digit()) fail("bad number: no digit in the exponent");
            while (digit()) ++p_;
        }
        const std::string text = t_.substr(start, p_ - start);
        // The grammar is checked first because strtod alone would also take forms JSON forbids,
        // such as hexadecimal or "inf". A valid but huge number such as 1e999 still converts to
        // infinity and is refused below.
        const double v = std::strtod(text.c_str(), nullptr);
        if (!std::isfinite(v)) fail("number out of range");
        return Json::number_text_of(v, text);
    }

    // A reference, not a copy: the text must outlive the parser, as it does in Json::parse, where
    // the parser is a temporary.
    const std::string& t_;
    std::size_t p_ = 0;
    std::vector<std::string> path_;
};

}  // namespace
}  // namespace progsim

namespace progsim {

Json Json::parse(const std::string& text) { return Parser(text).document(); }

std::string json_escape(const std::string& s) {
    std::string out = "\"";
    // Iterating as unsigned char keeps UTF-8 bytes out of the control range, so they are copied
    // unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20) {
                    char b[8];
                    std::snprintf(b, sizeof b, "\\u%04x", c);
                    out += b;
                } else {
                    out += static_cast<char>(c);
                }
        }
    }
    out += '"';
    return out;
}

std::string quoted_value(const std::string& s, std::size_t most) {
    // Characters are counted in UTF-8: a byte 10xxxxxx continues the character before it.
    std::size_t chars = 0, cut = 0;
    for (; cut < s.size(); ++cut) {
        // Cutting only at the first byte of a character never splits one. With most = 2, "aéb"
        // stops at b, so cut is 3 and the result is "aé"... (4 bytes).
        if ((static_cast<unsigned char>(s[cut]) & 0xC0u) == 0x80u) continue;
        if (chars == most) break;
        ++chars;
    }
    if (cut == s.size()) return json_escape(s);
    return json_escape(s.substr(0, cut)) + "... (" + std::to_string(s.size()) + " bytes)";
}

std::string Json::dump(int indent) const {
    std::string out;
    dump_to(out, indent, 0);
    return out;
}

void Json::dump_to(std::string& out, int indent, int depth) const {
    // A negative indent keeps everything on one line, and the separator then carries the space
    // itself. An indent of 0 still breaks lines but adds no spaces.
    auto nl = [&](int d) {
        if (indent < 0) return;
        out += '\n';
        out.append(static_cast<std::size_t>(indent * d), ' ');
    };
    switch (kind_) {
        case Null: out += "null"; break;
        case Bool: out += b_ ? "true" : "false"; break;
        case Number: out += str_; break;
        case String: out += json_escape(str_); break;
        case Array:
            if (items_.empty()) {
                out += "[]";
                break;
            }
            out += '[';
            for (std::size_t i = 0; i < items_.size(); ++i) {
                if (i) out += indent < 0 ? ", " : ",";
                nl(depth + 1);
                items_[i].dump_to(out, indent, depth + 1);
            }
            nl(depth);
            out += ']';
            break;
        case Object:
            if (members_.empty()) {
                out += "{}";
                break;
            }
            out += '{';
            for (std::size_t i = 0; i < members_.size(); ++i) {
                if (i) out += indent < 0 ? ", " : ",";
                nl(depth + 1);
                out += json_escape(members_[i].first);
                out += ": ";
                members_[i].second.dump_to(out, indent, depth + 1);
            }
            nl(depth);
            out += '}';
            break;
    }
}

}  // namespace progsim
