// A certificate authority made at run time by the openssl tool, and the server
// certificates it signs: TLS that a run trusts only when told to.
#pragma once

#include <string>
#include <vector>

#include "support/fake_server.h"
#include "support/run_binary.h"

namespace vl::testsupport {

class TestCA {
 public:
  // Makes the authority's key and self-signed certificate in a temporary folder.
  TestCA();

  // The authority's certificate (PEM): a bundle as SSL_CERT_FILE names one.
  std::string certFile() const { return dir_.sub("ca.pem"); }
  // A folder holding only the authority, under its subject hash: as SSL_CERT_DIR names one.
  std::string hashedDir() const { return dir_.sub("roots"); }

  // A server certificate signed by the authority for `altNames` ("IP:127.0.0.1",
  // "DNS:other.example"), with its key.
  TLSIdentity issue(const std::string& altNames);

 private:
  void runTool(const std::vector<std::string>& args) const;

  test::TempDir dir_;
  int issued_ = 0;
};

}  // namespace vl::testsupport
