// The `auth` group: whether a credential is present, storing a token, removing the
// stored credentials, and how to supply one. Works on the local files only; nothing
// here calls the service.
#pragma once

#include <memory>
#include <string>

#include "cmdline/command.h"
#include "config/config.h"

namespace vl::cli {
struct rootFlags;
}

namespace vl::commands::account {

std::unique_ptr<cmdline::Command> newAuthCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newAuthSetupCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newAuthStatusCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newAuthSetTokenCmd(cli::rootFlags& flags);
std::unique_ptr<cmdline::Command> newAuthLogoutCmd(cli::rootFlags& flags);

// Where set-token says the token went: the credentials file, or the configuration
// file when the keeploft store manages credentials or the data directory is unknown.
std::string credentialSavePath(const config::Config& cfg);

}  // namespace vl::commands::account
