// JsonKey: an object member's name. Names of up to kInline bytes, which is nearly every name the
// bridge meets ("signature_denominator" is 21), are kept inside the key, so that parsing an
// object allocates nothing for them; longer ones are kept on the heap. Read through string_view.
#pragma once

#include <compare>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

namespace corvalink {

class JsonKey {
 public:
  static constexpr std::size_t kInline = 23;

  JsonKey() noexcept = default;
  JsonKey(std::string_view text) { assign(text); }
  JsonKey(const char* text) : JsonKey(std::string_view(text)) {}
  JsonKey(const std::string& text) : JsonKey(std::string_view(text)) {}
  JsonKey(const JsonKey& other) : JsonKey(other.view()) {}
  // A move takes the bytes as they are (a heap key's pointer included) and leaves an empty key.
  JsonKey(JsonKey&& other) noexcept { take(other); }
  JsonKey& operator=(const JsonKey& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  JsonKey& operator=(JsonKey&& other) noexcept {
    if (this == &other) return *this;
    release();
    take(other);
    return *this;
  }
  ~JsonKey() { release(); }

  // Replaces the name; `text` may not point into this key.
  void assign(std::string_view text);

  const char* data() const noexcept { return on_heap() ? heap().data : bytes_; }
  std::size_t size() const noexcept { return on_heap() ? heap().size : tag_; }
  bool empty() const noexcept { return size() == 0; }
  std::string_view view() const noexcept { return {data(), size()}; }
  operator std::string_view() const noexcept { return view(); }
  std::string str() const { return std::string(view()); }

  // Compared as their bytes; one overload per kind of text, so that none is ambiguous.
  friend bool operator==(const JsonKey& a, const JsonKey& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const JsonKey& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonKey& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const JsonKey& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const JsonKey& a, const JsonKey& b) noexcept { return a.view() <=> b.view(); }
  friend std::strong_ordering operator<=>(const JsonKey& a, std::string_view b) noexcept { return a.view() <=> b; }

 private:
  static constexpr unsigned char kOnHeap = 0xFF;
  struct Heap {
    char* data;
    std::size_t size;
  };

  bool on_heap() const noexcept { return tag_ == kOnHeap; }
  Heap heap() const noexcept {
    Heap h;
    std::memcpy(&h, bytes_, sizeof h);
    return h;
  }
  void take(JsonKey& other) noexcept {
    std::memcpy(bytes_, other.bytes_, sizeof bytes_);
    tag_ = other.tag_;
    other.tag_ = 0;
  }
  void release() noexcept {
    if (on_heap()) delete[] heap().data;
    tag_ = 0;
  }

  // Inline: the name's bytes, and its length in tag_. On the heap: a Heap, and kOnHeap in tag_.
  char bytes_[kInline];
  unsigned char tag_ = 0;
};

static_assert(sizeof(JsonKey) == JsonKey::kInline + 1);

}  // namespace corvalink
