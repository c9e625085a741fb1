// The platform's one way to say "why not": a step is done, or refused with the reason in words.
#pragma once

#include <string>
#include <utility>

namespace lintelkit {

// What a platform step that may be refused gives back: done, or the reason it was not (for
// the sysop to read). Failures that end the door are RuntimeErrors instead, with their number.
class Outcome {
 public:
  static Outcome Done() { return Outcome(true, {}); }
  static Outcome Refused(std::string whyNot) { return Outcome(false, std::move(whyNot)); }

  bool ok() const { return ok_; }
  explicit operator bool() const { return ok_; }
  const std::string& whyNot() const { return whyNot_; }  // "" when done

 private:
  Outcome(bool ok, std::string whyNot) : ok_(ok), whyNot_(std::move(whyNot)) {}
  bool ok_;
  std::string whyNot_;
};

// A thing the platform makes (a console, a socket), or the outcome that says why none was.
template <typename T>
class Made {
 public:
  Made(T value) : value_(std::move(value)), outcome_(Outcome::Done()) {}  // NOLINT: implicit by intent
  Made(Outcome refused) : outcome_(std::move(refused)) {}                // NOLINT: implicit by intent

  bool ok() const { return outcome_.ok(); }
  explicit operator bool() const { return ok(); }
  const std::string& whyNot() const { return outcome_.whyNot(); }
  T& value() { return value_; }
  T Take() { return std::move(value_); }

 private:
  T value_{};
  Outcome outcome_;
};

}  // namespace lintelkit
