// A small JSON reader and writer for job files and reports.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace progsim {

class JsonError : public std::runtime_error {
public:
    explicit JsonError(const std::string& m) : std::runtime_error(m) {}
};

class Json {
public:
    enum Kind { Null, Bool, Number, String, Array, Object };

    Json() : kind_(Null) {}
    static Json boolean(bool b);
    static Json number(double v);
    static Json integer(std::int64_t v);
    static Json number_text_of(double v, const std::string& text);
    static Json string(const std::string& s);
    static Json array();
    static Json object();

    Kind kind() const { return kind_; }
    const char* kind_name() const;
    bool is_null() const { return kind_ == Null; }
    bool as_bool() const { return b_; }
    double as_number() const { return num_; }
    const std::string& as_string() const { return str_; }
    // The number's text as written (integers keep every digit).
    const std::string& number_text() const { return str_; }

    // Arrays.
    const std::vector<Json>& items() const { return items_; }
    void push(Json v) { items_.push_back(std::move(v)); }
    // Objects keep their keys in the order written.
    const std::vector<std::pair<std::string, Json>>& members() const { return members_; }
    const Json* find(const std::string& key) const;
    void set(const std::string& key, Json v);
    // Adds a member without looking for the key (the reader has checked it is new).
    void append(std::string key, Json v) { members_.emplace_back(std::move(key), std::move(v)); }

    static Json parse(const std::string& text);  // throws JsonError with line and column
    std::string dump(int indent = -1) const;

private:
    void dump_to(std::string& out, int indent, int depth) const;

    Kind kind_;
    bool b_ = false;
    double num_ = 0;
    std::string str_;
    std::vector<Json> items_;
    std::vector<std::pair<std::string, Json>> members_;
};

std::string json_escape(const std::string& s);

// A value as a message quotes it: in double quotes with the escapes of JSON, cut after `most`
// characters (then "..." and the value's length in bytes follow the closing quote), so that
// a long value is not echoed back whole.
std::string quoted_value(const std::string& s, std::size_t most = 80);

}  // namespace progsim
