// A small JSON reader for the single-step vector files (objects, arrays,
// numbers, strings, null), and a gzip loader through the system's gzip.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

// One struct serves every kind. Only the members that match kind are filled in.
struct JsonValue {
  enum Kind { Null, Number, String, Array, Object } kind = Null;
  double number = 0;
  std::string text;
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;

  // A missing key returns a shared static Null value. Chained lookups on absent keys therefore
  // never throw, and as_int on the result gives 0.
  const JsonValue &operator[](const std::string &key) const {
    static const JsonValue missing;
    auto it = fields.find(key);
    return it == fields.end() ? missing : it->second;
  }
  // The cast truncates toward zero.
  long as_int() const { return (long)number; }
};

class JsonReader {
 public:
  // Only a reference to the input is kept, so the string must outlive the reader.
  explicit JsonReader(const std::string &s) : s_(s) {}
  // The input must be exactly one value with only whitespace around it; trailing content fails.
  bool parse(JsonValue *out) {
    ws();
    if (!value(out)) return false;
    ws();
    return pos_ == s_.size();
  }

 private:
  void ws() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t')) pos_++;
  }
  bool value(JsonValue *v) {
    if (pos_ >= s_.size()) return false;
    char c = s_[pos_];
    if (c == '{') return object(v);
    if (c == '[') return array(v);
    if (c == '"') {
      v->kind = JsonValue::String;
      return string(&v->text);
    }
    if (s_.compare(pos_, 4, "null") == 0) {
      pos_ += 4;
      v->kind = JsonValue::Null;
      return true;
    }
    // true and false become Number 1 and 0. For false, number keeps its default of 0.
    if (s_.compare(pos_, 4, "true") == 0) {
      pos_ += 4;
      v->kind = JsonValue::Number;
      v->number = 1;
      return true;
    }
    if (s_.compare(pos_, 5, "false") == 0) {
      pos_ += 5;
      v->kind = JsonValue::Number;
      return true;
    }
    // Anything else goes through strtod. If strtod consumes no characters, the value fails.
    char *end = nullptr;
    v->number = strtod(s_.c_str() + pos_, &end);
    if (end == s_.c_str() + pos_) return false;
    pos_ = end - s_.c_str();
    v->kind = JsonValue::Number;
    return true;
  }
  bool string(std::string *out) {
    pos_++;
    while (pos_ < s_.size() && s_[pos_] != '"') {
      if (s_[pos_] == '\\') pos_++;
      out->push_back(s_[pos_++]);
    }
    if (pos_ >= s_.size()) return false;
    pos_++;
    return true;
  }
  // A trailing comma such as [1,] fails, because value() sees ']' and strtod consumes nothing.
  bool array(JsonValue *v) {
    v->kind = JsonValue::Array;
    pos_++;
    ws();
    if (pos_ < s_.size() && s_[pos_] == ']') return ++pos_, true;
    for (;;) {
      v->items.emplace_back();
      ws();
      if (!value(&v->items.back())) return false;
      ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') { pos_++; continue; }
      if (s_[pos_] == ']') return ++pos_, true;
      return false;
    }
  }
  bool object(JsonValue *v) {
    v->kind = JsonValue::Object;
    pos_++;
    ws();
    if (pos_ < s_.size() && s_[pos_] == '}') return ++pos_, true;
    for (;;) {
      ws();
      std::string key;
      if (pos_ >= s_.size() || s_[pos_] != '"' || !string(&key)) return false;
      ws();
      if (pos_ >= s_.size() || s_[pos_] != ':') return false;
      pos_++;
      ws();
      // A repeated key parses into the entry already in the map.
      if (!value(&v->fields[key])) return false;
      ws();
      if (pos_ >= s_.size()) return false;
      if (s_[pos_] == ',') { pos_++; continue; }
      if (s_[pos_] == '}') return ++pos_, true;
      return false;
    }
  }
  const std::string &s_;
  size_t pos_ = 0;
};

// Streams the output of gzip -dc in 64 KiB chunks, with the path inside single quotes. A nonzero
// exit status fails the load even if bytes were read.
inline bool load_gzip_json(const std::string &path, JsonValue *out) {
  std::string cmd = "gzip -dc '" + path + "'";
  FILE *p = popen(cmd.c_str(), "r");
  if (!p) return false;
  std::string data;
  char buf[65536];
  size_t n;
  while ((n = fread(buf, 1, sizeof(buf), p)) > 0) data.append(buf, n);
  if (pclose(p) != 0) return false;
  JsonReader r(data);
  return r.parse(out);
}
