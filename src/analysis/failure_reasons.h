#pragma once
// The reason an analysis failed, as a window shows it in the interface language.
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

// A fixed failure message of the analyses and the translation key that says it.
struct FailureReason {
  std::string_view message;  // as the analyses write it, in English
  std::string_view key;
};

// Every fixed failure message that the automatic choice and the models of a run can give.
const std::vector<FailureReason>& failure_reasons();

// `message` in the interface language when it is one of failure_reasons(), otherwise as it is
// (an error's own words, which carry names and numbers).
std::string failure_reason_text(std::string_view message);

}  // namespace tvx
