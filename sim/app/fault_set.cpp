/*
 * Parses the comma-separated fault list into a FaultSet and writes a set back as text. ParseFaults
 * splits the list at commas and hands each trimmed item to ParseItem. ParseItem looks the name up
 * in the fault table, refuses duplicates and checks the value that the entry's argument kind
 * requires before turning the fault on. Results build up in a local set that is assigned only on
 * success. Describe walks the table to write the enabled faults back in table order.
 */
#include "sim/app/fault_set.h"

#include <charconv>

namespace SampleApp {
namespace {

// Only spaces and tabs count as blanks; a newline or other whitespace stays part of the text.
std::string_view TrimBlanks(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::string Quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Digits only: no sign, no blanks, no fraction, and within kMaxFaultMilliseconds.
bool ParseMilliseconds(std::string_view text, int64_t& ms) {
  if (text.empty()) return false;
  for (char c : text) {
    // Checked before from_chars because from_chars accepts a leading minus for a signed type. A
    // number too long for int64_t makes from_chars report out of range, and it is refused.
    if (c < '0' || c > '9') return false;
  }
  int64_t value = 0;
  const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (status != std::errc() || end != text.data() + text.size() || value > kMaxFaultMilliseconds) return false;
  ms = value;
  return true;
}

// Printable ASCII without blanks, at most kMaxPropertyNameLength characters.
bool IsPropertyName(std::string_view text) {
  if (text.empty() || text.size() > kMaxPropertyNameLength) return false;
  for (char c : text) {
    // c <= ' ' drops control characters and the space, and c > '~' drops DEL. Bytes above 127 fail
    // one of the two tests whether char is signed or not.
    if (c <= ' ' || c > '~') return false;
  }
  return true;
}

bool ParseItem(std::string_view item, FaultSet& faults, std::string& error) {
  // The split is at the first '=' only, so "read-property=a=b" has the value "a=b", which then
  // passes as a property name.
  const std::size_t equals = item.find('=');
  const std::string_view name = TrimBlanks(item.substr(0, equals));
  const bool hasValue = equals != std::string_view::npos;
  const std::string_view value = hasValue ? TrimBlanks(item.substr(equals + 1)) : std::string_view();

  if (name.empty()) {
    error = "empty fault name in " + Quoted(item);
    return false;
  }
  const FaultInfo* info = FindFault(name);
  if (info == nullptr) {
    error = "unknown fault " + Quoted(name) + " (run with --help for the list)";
    return false;
  }
  // A name is refused the second time it appears, whatever values the two appearances carry.
  if (faults.Has(info->fault)) {
    error = "fault " + Quoted(name) + " is given more than once";
    return false;
  }
  switch (info->argument) {
    case FaultArgument::None:
      if (hasValue) {
        error = "fault " + Quoted(name) + " takes no value, got " + Quoted(item);
        return false;
      }
      faults.Enable(info->fault);
      return true;
    case FaultArgument::Milliseconds:
    case FaultArgument::OptionalMilliseconds: {
      int64_t ms = 0;
      // An optional-milliseconds fault with no '=' takes the table's default. With '=' but nothing
      // after it, the empty value fails ParseMilliseconds below.
      if (!hasValue && info->argument == FaultArgument::OptionalMilliseconds) {
        faults.EnableMilliseconds(info->fault, info->defaultMilliseconds);
        return true;
      }
      if (!hasValue) {
        error = "fault " + Quoted(name) + " needs a value: " + std::string(name) + "=MS";
        return false;
      }
      if (!ParseMilliseconds(value, ms)) {
        error = "bad value " + Quoted(value) + " for fault " + Quoted(name) +
                ": MS must be a whole number of milliseconds from 0 to " + std::to_string(kMaxFaultMilliseconds);
        return false;
      }
      faults.EnableMilliseconds(info->fault, ms);
      return true;
    }
    case FaultArgument::PropertyName:
      if (!hasValue) {
        error = "fault " + Quoted(name) + " needs a value: " + std::string(name) + "=PROPERTY";
        return false;
      }
      if (!IsPropertyName(value)) {
        error = "bad value " + Quoted(value) + " for fault " + Quoted(name) + ": PROPERTY must be 1 to " +
                std::to_string(kMaxPropertyNameLength) + " printable characters without blanks";
        return false;
      }
      faults.EnablePropertyRead(std::string(value));
      return true;
  }
  // Reached only when the argument kind matches none of the cases above.
  error = "fault " + Quoted(name) + " has an unknown argument kind";
  return false;
}

}  // namespace

void FaultSet::EnableMilliseconds(Fault fault, int64_t ms) {
  // The value is stored beside the bit, while Enable sets only the bit and leaves the value at its
  // zero default.
  on_.set(Index(fault));
  milliseconds_[Index(fault)] = ms;
}

void FaultSet::EnablePropertyRead(std::string name) {
  on_.set(Index(Fault::ReadProperty));
  propertyName_ = std::move(name);
}

std::string FaultSet::Describe() const {
  std::string text;
  for (const FaultInfo& info : FaultTable()) {
    // Written in table order, not input order: "one-eye,late-first-frame=6000" is described as
    // "late-first-frame=6000,one-eye".
    if (!Has(info.fault)) continue;
    if (!text.empty()) text += ',';
    text += info.name;
    if (info.argument == FaultArgument::Milliseconds || info.argument == FaultArgument::OptionalMilliseconds) {
      text += "=" + std::to_string(Milliseconds(info.fault));
    }
    if (info.argument == FaultArgument::PropertyName) text += "=" + propertyName_;
  }
  return text;
}

bool ParseFaults(std::string_view text, FaultSet& faults, std::string& error) {
  FaultSet parsed;
  // A text of blanks only gives an empty set and success, unlike an empty item inside a list.
  if (TrimBlanks(text).empty()) {
    faults = parsed;
    return true;
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    // A leading, trailing or doubled comma leaves an empty item, so "one-eye," fails here. The
    // message quotes the whole text.
    if (TrimBlanks(item).empty()) {
      error = "empty fault name in " + Quoted(text);
      return false;
    }
    if (!ParseItem(TrimBlanks(item), parsed, error)) return false;
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  faults = std::move(parsed);
  return true;
}

}  // namespace SampleApp
