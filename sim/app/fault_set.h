#pragma once

// The misbehaviours switched on for one run, parsed from the comma-separated list in
// VLM_SAMPLE_APP_FAULTS, for example "late-first-frame=6000,one-eye,read-property=IPD".

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>

#include "sim/app/fault_table.h"

namespace SampleApp {

class FaultSet {
 public:
  bool Has(Fault fault) const { return on_.test(Index(fault)); }
  bool Empty() const { return on_.none(); }

  // The MS value of a (optional) milliseconds fault; 0 when that fault is off.
  int64_t Milliseconds(Fault fault) const { return milliseconds_[Index(fault)]; }

  // The property of read-property; empty when it is off.
  const std::string& PropertyName() const { return propertyName_; }

  void Enable(Fault fault) { on_.set(Index(fault)); }
  void EnableMilliseconds(Fault fault, int64_t ms);
  void EnablePropertyRead(std::string name);

  // The switches in table order, as they would be written in VLM_SAMPLE_APP_FAULTS; "" for none.
  std::string Describe() const;

  bool operator==(const FaultSet&) const = default;

 private:
  static std::size_t Index(Fault fault) { return static_cast<std::size_t>(fault); }

  std::bitset<kFaultCount> on_;
  std::array<int64_t, kFaultCount> milliseconds_{};
  std::string propertyName_;
};

// Parses a switch list. Items are separated by commas; blanks around an item are dropped; a text
// of blanks only switches nothing on. On success `faults` holds the result; on failure it is left
// alone and `error` names the offending item: an unknown name, a value that is missing, not
// allowed or out of range, an empty item, or a switch given twice.
bool ParseFaults(std::string_view text, FaultSet& faults, std::string& error);

}  // namespace SampleApp
