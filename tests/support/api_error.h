// The error the client returns for an HTTP status of 400 or more, for tests that
// hand one to the code that classifies or reports it.
#pragma once

#include <memory>
#include <string>

#include "base/error.h"
#include "client/client.h"

namespace vl::testsupport {

inline Error apiError(int status, std::string body, std::string method = "GET", std::string path = "/v2/x") {
  auto detail = std::make_shared<client::APIError>();
  detail->Method = std::move(method);
  detail->Path = std::move(path);
  detail->StatusCode = status;
  detail->Body = std::move(body);
  std::string message = detail->message();
  return Error::withDetail(std::move(message), std::move(detail));
}

}  // namespace vl::testsupport
