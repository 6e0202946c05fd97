/*
 * Builds a throwaway certificate authority with the openssl command-line tool, run through
 * runBinary, and signs server certificates with it. The constructor writes a minimal
 * configuration, makes the root key and self-signed certificate, and copies the root into a folder
 * that the tool's rehash indexes by subject hash; issue signs further certificates with that root.
 * Every run uses the minimal configuration through OPENSSL_CONF and throws with the tool's stderr
 * on a non-zero exit.
 */
#include "support/test_ca.h"

#include <stdexcept>

namespace vl::testsupport {
namespace {

// Keys made quickly, and no question asked of a terminal.
const std::vector<std::string> kNewKey = {"-newkey", "ec",    "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                          "-nodes",  "-days", "2"};

}  // namespace

TestCA::TestCA() {
  // The tool's own configuration is the system's; this one holds only what it insists on.
  test::writeTextFile(dir_.sub("openssl.cnf"), "[req]\ndistinguished_name = dn\n[dn]\n");
  std::vector<std::string> args = {"req",     "-x509",
                                   "-subj",   "/CN=Test Root",
                                   "-keyout", dir_.sub("ca.key"),
                                   "-out",    certFile(),
                                   "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                                   "-addext", "subjectKeyIdentifier=hash"};
  args.insert(args.end(), kNewKey.begin(), kNewKey.end());
  runTool(args);
  // Only the certificate is copied, so the hashed folder holds the root without its key.
  test::writeTextFile(hashedDir() + "/root.pem", test::readTextFile(certFile()));
  runTool({"rehash", hashedDir()});
}

TLSIdentity TestCA::issue(const std::string& altNames) {
  // The counter gives server1, server2 and so on, so each identity has files of its own.
  const std::string stem = dir_.sub("server" + std::to_string(++issued_));
  TLSIdentity id{stem + ".pem", stem + ".key"};
  // With -CA and -CAkey, req -x509 signs the new certificate with the authority's key instead of
  // signing it with its own.
  std::vector<std::string> args = {"req",     "-x509",
                                   "-CA",     certFile(),
                                   "-CAkey",  dir_.sub("ca.key"),
                                   "-subj",   "/CN=test server",
                                   "-keyout", id.keyFile,
                                   "-out",    id.certFile,
                                   "-addext", "subjectAltName=" + altNames,
                                   "-addext", "extendedKeyUsage=serverAuth"};
  args.insert(args.end(), kNewKey.begin(), kNewKey.end());
  runTool(args);
  return id;
}

void TestCA::runTool(const std::vector<std::string>& args) const {
  test::RunOptions options;
  options.env = {{"OPENSSL_CONF", dir_.sub("openssl.cnf")}};
  const test::RunResult r = test::runBinary(args, options, VL_OPENSSL_TOOL);
  // The first argument names the subcommand in the message.
  if (r.exitCode != 0) throw std::runtime_error("openssl " + args.at(0) + " failed: " + r.err);
}

}  // namespace vl::testsupport
