#pragma once
// Asserts that a call is refused as the page's bad request (400), with a
// sentence that holds `part`.
#include <gtest/gtest.h>

#include <string>

#include "service/core/review_error.hpp"

namespace kestrelwood::testing {

template <typename Call>
void expectRefusal(Call&& call, const std::string& part) {
  try {
    call();
    ADD_FAILURE() << "expected a refusal holding: " << part;
  } catch (const review::ReviewError& error) {
    EXPECT_NE(error.kind(), review::ErrorKind::ProviderFailure);
    EXPECT_NE(std::string(error.what()).find(part), std::string::npos) << error.what();
  }
}

}  // namespace kestrelwood::testing
