#include "cli/endpoint.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <map>
#include <optional>
#include <vector>

#include "cli/api_errors.h"
#include "cli/client_factory.h"
#include "cli/data_source.h"
#include "cli/errors.h"
#include "cli/group.h"
#include "cli/output.h"
#include "cli/pagination.h"
#include "cli/root.h"
#include "cli/streams.h"
#include "cli/table.h"
#include "cliutil/csv.h"
#include "json/json.h"
#include "json/raw.h"
#include "text/case.h"
#include "text/quote.h"
#include "text/trim.h"

namespace vl::cli {

namespace {

using cmdline::Args;
using cmdline::Command;

// The variable behind one row flag; which member is used follows the flag's kind.
struct FlagValue {
  std::string text;
  std::int64_t number = 0;
  bool boolean = false;
  cmdline::Flag* flag = nullptr;

  bool given() const { return flag->changed(); }
  std::string_view name() const { return flag->name(); }
};

// The variables behind one leaf's flags, made when the leaf is built.
struct LeafVars {
  std::vector<FlagValue> values{};  // parallel to the row's flags
  bool readStdin = false;
  std::string bodyJSON{};
  bool all = false;
  cmdline::Flag* stdinFlag = nullptr;
  cmdline::Flag* bodyJSONFlag = nullptr;
};

// A positional argument: the placeholder it fills, or the query key.
struct Positional {
  std::string_view name;
  bool fillsQuery = false;
};

// What one leaf's runs share: its row, its positional arguments and its group's
// name, the run's flags record and the flag variables.
struct Leaf {
  const LeafRow& row;
  std::vector<Positional> args;
  std::string_view group;
  rootFlags& flags;
  const TreeRules& rules;
  LeafVars vars{};
};

// The request a run has made of its arguments.
struct Target {
  std::string path;
  client::Params params;
  std::map<std::string, std::string> pathValues;  // placeholder to value as given
};

bool isMutation(Recipe recipe) {
  return recipe == Recipe::fieldFlags || recipe == Recipe::bodyJSON || recipe == Recipe::remove;
}

bool sendsBody(Recipe recipe) { return recipe == Recipe::fieldFlags || recipe == Recipe::bodyJSON; }

std::string joinValues(std::span<const std::string_view> values, std::string_view sep) {
  std::string out;
  for (std::string_view v : values) {
    if (!out.empty()) out += sep;
    out += v;
  }
  return out;
}

// The names in braces of a path template, in order.
std::vector<std::string_view> placeholdersOf(std::string_view path) {
  std::vector<std::string_view> names;
  for (size_t open = path.find('{'); open != std::string_view::npos; open = path.find('{', open + 1)) {
    names.push_back(path.substr(open + 1, path.find('}', open) - open - 1));
  }
  return names;
}

bool filledByFlag(const LeafRow& row, std::string_view placeholder) {
  for (const FlagRow& flag : row.flags) {
    if (flag.target == FlagTarget::path && flag.key == placeholder) return true;
  }
  return false;
}

// The row's query argument, then each placeholder of the path that no flag fills.
std::vector<Positional> positionalsOf(const LeafRow& row) {
  std::vector<Positional> args;
  if (!row.queryArg.empty()) args.push_back({row.queryArg, true});
  for (std::string_view name : placeholdersOf(row.path)) {
    if (!filledByFlag(row, name)) args.push_back({name});
  }
  return args;
}

std::string useLine(const Leaf& leaf) {
  std::string use(leaf.row.name);
  for (const Positional& arg : leaf.args) use += fmt::format(" <{}>", arg.name);
  return use;
}

// A switch such as --dry-run or --stdin counts when the command line turned it on.
bool switchGiven(const Command& cmd, std::string_view name) {
  const cmdline::Flag* flag = cmd.lookupFlag(name);
  return flag && flag->changed() && flag->boolValue();
}

// ---- Building ------------------------------------------------------------

// The key cut before each capital letter and at the dot of a nested field, the
// pieces lower-cased and joined by hyphens: "finishOn.seconds" gives "finish-on-seconds".
std::string kebabOf(std::string_view key) {
  std::string name;
  for (char c : key) {
    const bool cut = c == '.' || (c >= 'A' && c <= 'Z');
    if (cut && !name.empty()) name += '-';
    if (c != '.') name += text::asciiLower(c);
  }
  return name;
}

bool namesPlaceholder(std::string_view path, std::string_view name) {
  const std::vector<std::string_view> placeholders = placeholdersOf(path);
  return std::any_of(placeholders.begin(), placeholders.end(),
                     [name](std::string_view placeholder) { return kebabOf(placeholder) == name; });
}

// The key in kebab case; a body flag that would share its name with a placeholder
// of the path takes "-2".
std::string flagName(const LeafRow& leaf, const FlagRow& row) {
  std::string name = kebabOf(row.key);
  if (row.target == FlagTarget::body && namesPlaceholder(leaf.path, name)) name += "-2";
  return name;
}

void defineFlag(cmdline::FlagSet& fs, const LeafRow& leaf, const FlagRow& row, FlagValue& value) {
  const std::string name = flagName(leaf, row);
  std::string usage = flagUsage(row);
  switch (row.kind) {
    case FlagKind::integer: value.flag = &fs.intVar(&value.number, name, row.defaultNumber, std::move(usage)); break;
    case FlagKind::boolean: value.flag = &fs.boolVar(&value.boolean, name, false, std::move(usage)); break;
    case FlagKind::string:
    case FlagKind::json:
    case FlagKind::boolText:
    case FlagKind::commaList:
      value.flag = &fs.stringVar(&value.text, name, std::string(row.defaultText), std::move(usage));
      break;
  }
}

void defineFlags(Command& cmd, const LeafRow& row, LeafVars& vars) {
  cmdline::FlagSet& fs = cmd.localFlags();
  vars.values.resize(row.flags.size());  // sized once: the flags keep pointers into it
  for (size_t i = 0; i < row.flags.size(); ++i) defineFlag(fs, row, row.flags[i], vars.values[i]);
  if (row.recipe == Recipe::bodyJSON) {
    vars.bodyJSONFlag = &fs.stringVar(&vars.bodyJSON, "body-json", "",
                                      "Provide the full request body as a JSON object string (this endpoint accepts a "
                                      "polymorphic schema: oneOf/anyOf)");
  }
  if (sendsBody(row.recipe)) {
    vars.stdinFlag = &fs.boolVar(&vars.readStdin, "stdin", false, "Read request body as JSON from stdin");
  }
  if (row.recipe == Recipe::paginatedGet) fs.boolVar(&vars.all, "all", false, "Fetch all pages");
}

// "  <group's command path> <name>", a sample identifier for each argument, then the
// row's example flags.
std::string exampleOf(const Command& group, const Leaf& leaf) {
  const LeafRow& row = leaf.row;
  std::string example = fmt::format("  {} {}", group.commandPath(), row.name);
  for (size_t i = 0; i < leaf.args.size(); ++i) example += " 550e8400-e29b-41d4-a716-446655440000";
  if (!row.exampleFlags.empty()) fmt::format_to(std::back_inserter(example), " {}", row.exampleFlags);
  return example;
}

void annotate(Command& cmd, const LeafRow& row, std::string_view group) {
  cmd.annotations["il:endpoint"] = fmt::format("{}.{}", group, row.name);
  cmd.annotations["il:method"] = std::string(methodOf(row));
  cmd.annotations["il:path"] = std::string(row.path);
  if (!isMutation(row.recipe) && !row.changesState) markReadOnly(cmd);
  if (row.noErrorPathProbe) cmd.annotations["il:no-error-path-probe"] = "true";
}

// ---- Prologue --------------------------------------------------------------

bool wantsHelp(const Command& cmd, const Leaf& leaf, const Args& args) {
  if (!leaf.args.empty()) return args.empty();
  return args.empty() && cmd.changedFlagCount() == 0 && !leaf.flags.dryRun;
}

Error checkAllowed(const FlagRow& row, const FlagValue& value) {
  if (row.allowed.empty() || !value.given()) return Error();
  for (std::string_view allowed : row.allowed) {
    if (value.flag->valueText() == allowed) return Error();
  }
  return Error::make(fmt::format("invalid value {} for --{}: must be one of [{}]", text::quote(value.flag->valueText()),
                                 value.name(), joinValues(row.allowed, " ")));
}

// In row order each query flag's required check, and every flag's enumeration;
// then, unless --stdin, the required body flags. --dry-run excuses every required flag.
Error checkFlags(const Command& cmd, const Leaf& leaf) {
  const bool inEffect = leaf.rules.switchesInEffectExcuseRequired;
  const bool dryRun = inEffect ? leaf.flags.dryRun : switchGiven(cmd, "dry-run");
  const bool readStdin = leaf.vars.stdinFlag && (inEffect ? leaf.vars.readStdin : switchGiven(cmd, "stdin"));
  const auto& rows = leaf.row.flags;
  for (size_t i = 0; i < rows.size(); ++i) {
    const bool queryMissing = rows[i].target == FlagTarget::query && rows[i].required && !leaf.vars.values[i].given();
    if (queryMissing && !dryRun) return requiredFlagErr(leaf.vars.values[i].name());
    if (Error err = checkAllowed(rows[i], leaf.vars.values[i])) return err;
  }
  if (readStdin) return Error();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].target != FlagTarget::body) continue;
    if (rows[i].required && !leaf.vars.values[i].given() && !dryRun) return requiredFlagErr(leaf.vars.values[i].name());
  }
  if (leaf.vars.bodyJSONFlag && !leaf.vars.bodyJSONFlag->changed() && !dryRun) return requiredFlagErr("body-json");
  return Error();
}

// Fills the placeholders (each argument present, non-empty and a plain segment),
// then those that flags fill, and the query keys that positional arguments carry.
Result<Target> targetOf(const Command& cmd, const Leaf& leaf, const Args& args) {
  const LeafRow& row = leaf.row;
  Target target{std::string(row.path), {}, {}};
  for (size_t i = 0; i < leaf.args.size(); ++i) {
    const Positional& arg = leaf.args[i];
    std::string value = i < args.size() ? args[i] : std::string();
    if (arg.fillsQuery) {
      target.params[std::string(arg.name)] = value;
      continue;
    }
    if (value.empty()) {
      return usageErr(
          Error::make(fmt::format("{} is required\nUsage: {} <{}>", arg.name, cmd.commandPath(), arg.name)));
    }
    Result<std::string> path = replacePathParam(target.path, arg.name, value);
    if (!path) return path.error();
    target.path = std::move(*path);
    target.pathValues[std::string(arg.name)] = value;
  }
  for (size_t i = 0; i < row.flags.size(); ++i) {
    if (row.flags[i].target != FlagTarget::path) continue;
    const std::string value = formatCLIParamValue(leaf.vars.values[i].text);
    Result<std::string> path = replacePathParam(target.path, row.flags[i].key, value);
    if (!path) return path.error();
    target.path = std::move(*path);
    target.pathValues[std::string(row.flags[i].key)] = value;
  }
  return target;
}

std::int64_t currentUTCYear() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  return utc.tm_year + 1900;
}

std::string queryText(const FlagRow& row, const FlagValue& value) {
  switch (row.kind) {
    case FlagKind::integer: return formatCLIParamValue(value.number);
    case FlagKind::boolean: return formatCLIParamValue(value.boolean);
    default: return formatCLIParamValue(value.text);
  }
}

// Whether a flag's value is sent under its kind's rule.
bool hasValue(const FlagRow& row, const FlagValue& value) {
  switch (row.kind) {
    case FlagKind::integer: return value.number != 0;
    case FlagKind::boolean: return value.given();
    default: return !value.text.empty();
  }
}

void addQueryFlags(Leaf& leaf, client::Params& params) {
  for (size_t i = 0; i < leaf.row.flags.size(); ++i) {
    const FlagRow& row = leaf.row.flags[i];
    FlagValue& value = leaf.vars.values[i];
    if (row.target != FlagTarget::query) continue;
    if (row.zeroIsCurrentYear && value.number == 0) value.number = currentUTCYear();
    if (row.send == SendRule::always || hasValue(row, value)) params[std::string(row.key)] = queryText(row, value);
  }
}

// ---- Bodies ------------------------------------------------------------------

Result<json::Value> bodyFromStdin(const TreeRules& rules) {
  Result<std::string> input = readAllStdin();
  if (!input) return input.error();
  Result<json::Value> parsed = json::parse(*input);
  if (!parsed) return Error::context("parsing stdin JSON", parsed.error());
  if (!parsed->isObject() && !(parsed->isNull() && rules.stdinNullIsBody)) {
    return Error::make(
        fmt::format("parsing stdin JSON: expected a JSON object, got JSON {}", json::typeName(parsed->type())));
  }
  return parsed;
}

Result<json::Value> fieldValue(const FlagRow& row, const FlagValue& value) {
  switch (row.kind) {
    case FlagKind::string: return json::Value::string(value.text);
    case FlagKind::integer: return json::Value::number(value.number);
    case FlagKind::boolean: return json::Value::boolean(value.boolean);
    case FlagKind::json: {
      Result<json::Value> parsed = json::parse(value.text);
      if (!parsed) return Error::context(fmt::format("parsing --{} JSON", value.name()), parsed.error());
      return parsed;
    }
    case FlagKind::boolText: {
      Result<bool> parsed = cmdline::parseBoolText(value.text);
      if (!parsed) return Error::context(fmt::format("parsing --{} as bool", value.name()), parsed.error());
      return json::Value::boolean(*parsed);
    }
    case FlagKind::commaList: {
      json::Value parts = json::Value::array();
      for (std::string& part : cliutil::SplitCSV(value.text)) parts.push(json::Value::string(std::move(part)));
      return parts;
    }
  }
  return json::Value();
}

// One member per flag that has a value, in row order; "outer.inner" keys gather
// into an inner object that appears only once it holds a field.
Result<json::Value> bodyFromFlags(const Leaf& leaf) {
  json::Value body = json::Value::object();
  for (size_t i = 0; i < leaf.row.flags.size(); ++i) {
    const FlagRow& row = leaf.row.flags[i];
    if (row.target != FlagTarget::body || !hasValue(row, leaf.vars.values[i])) continue;
    Result<json::Value> value = fieldValue(row, leaf.vars.values[i]);
    if (!value) return value.error();
    size_t dot = row.key.find('.');
    if (dot == std::string_view::npos) {
      body.set(std::string(row.key), std::move(*value));
      continue;
    }
    std::string outer(row.key.substr(0, dot));
    json::Value* inner = body.find(outer);
    if (!inner) inner = &body.set(outer, json::Value::object());
    inner->set(std::string(row.key.substr(dot + 1)), std::move(*value));
  }
  return body;
}

Result<json::Value> bodyFromBodyJSON(const std::string& text) {
  if (text.empty()) return json::Value::object();
  Result<json::Value> parsed = json::parse(text);
  if (!parsed) return Error::context("parsing --body-json", parsed.error());
  if (!parsed->isObject()) {
    return Error::make(fmt::format("--body-json must be a JSON object, got JSON {}", json::typeName(parsed->type())));
  }
  return parsed;
}

Result<json::Value> requestBody(const Leaf& leaf) {
  if (leaf.vars.readStdin) return bodyFromStdin(leaf.rules);
  if (leaf.row.recipe == Recipe::bodyJSON) return bodyFromBodyJSON(leaf.vars.bodyJSON);
  return bodyFromFlags(leaf);
}

// ---- Output --------------------------------------------------------------------

// The body after --select or --compact, kept in `reshaped`; the body itself, not a
// copy, when neither is given (a list answer may be tens of megabytes).
std::string_view shaped(std::string_view body, const rootFlags& flags, std::string& reshaped) {
  if (!flags.selectFields.empty()) return reshaped = filterFields(body, flags.selectFields);
  if (flags.compact) return reshaped = compactFields(body);
  return body;
}

// The elements of an array whose elements are all objects (null rows count as empty ones).
const json::Array* objectRows(const json::Value& value) {
  if (!value.isArray()) return nullptr;
  for (const json::Value& item : value.items()) {
    if (!item.isObject() && !item.isNull()) return nullptr;
  }
  return &value.items();
}

void noteManyRows(std::ostream& err, size_t rows) {
  if (rows > 24) {
    err << fmt::format("\nShowing {} results. To narrow: add --limit, --json --select, or filter flags.\n", rows);
  }
}

// The last member named "data" in any letter case, as a case-blind decoder would take it.
const json::Value* dataMemberAnyCase(const json::Value& object) {
  const json::Value* found = nullptr;
  for (const json::Member& member : object.members()) {
    if (text::asciiLower(member.first) == "data") found = &member.second;
  }
  return found;
}

// The rows a mutation answer shows at a terminal: the answer as an array of
// objects, else the array under its "data" member.
std::vector<json::Value> mutationRows(std::string_view body, const TreeRules& rules) {
  Result<json::Value> parsed = json::parse(body);
  if (!parsed) return {};
  if (const json::Array* rows = objectRows(*parsed); rows && !rows->empty()) return {rows->begin(), rows->end()};
  const json::Value* data = rules.tableDataAnyLetterCase ? dataMemberAnyCase(*parsed) : parsed->find("data");
  if (data) {
    if (const json::Array* rows = objectRows(*data)) return {rows->begin(), rows->end()};
  }
  return {};
}

bool isVerifyAnswer(std::string_view body) {
  Result<json::Value> parsed = json::parse(body);
  if (!parsed || !parsed->isObject()) return false;
  const json::Value* marker = parsed->find("__il_verify_synthetic__");
  return marker && marker->isBool() && marker->asBool();
}

// The answer decoded and written again with sorted keys; its number texts stay as received.
std::optional<json::Value> envelopeData(std::string_view body, const rootFlags& flags) {
  std::string reshaped;
  const std::string_view text = shaped(body, flags, reshaped);
  if (json::trimJSONSpace(text).empty()) return std::nullopt;
  Result<json::Value> parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  Result<json::Value> sorted = json::parse(json::write(*parsed));
  return sorted ? std::optional<json::Value>(std::move(*sorted)) : std::nullopt;
}

struct MutationResult {
  std::string path;
  mirrorRead mirror;
  client::Reply reply{};
  std::optional<partialFailureReport> report{};
  bool success = false;
};

// Members added in alphabetical order and written unsorted, so the partial-failure
// report keeps its own member order.
std::string mutationEnvelope(const Leaf& leaf, const MutationResult& m) {
  const rootFlags& flags = leaf.flags;
  const bool verifyNoop = isVerifyAnswer(m.reply.body);
  const std::string action = text::asciiLower(methodOf(leaf.row));
  json::Value envelope = json::Value::object();
  envelope.set("action", json::Value::string(action));
  if (std::optional<json::Value> data = envelopeData(m.reply.body, flags)) envelope.set("data", std::move(*data));
  if (flags.dryRun) envelope.set("dry_run", json::Value::boolean(true));
  if (m.report) envelope.set("partial_failure", m.report->toJSON());
  envelope.set("path", json::Value::string(m.path));
  envelope.set("resource", json::Value::string(std::string(leaf.group)));
  envelope.set("status", json::Value::number(flags.dryRun ? 0 : m.reply.status));
  envelope.set("success", json::Value::boolean(m.success && !flags.dryRun && !verifyNoop));
  if (verifyNoop) envelope.set("verify_noop", json::Value::boolean(true));
  return json::write(envelope, {.indent = false, .sortKeys = false});
}

Error printMutation(Command& cmd, const Leaf& leaf, const MutationResult& m) {
  const rootFlags& flags = leaf.flags;
  std::ostream& out = cmd.out();
  if (wantsHumanTable(out, flags)) {
    std::vector<json::Value> rows = mutationRows(m.reply.body, leaf.rules);
    if (!rows.empty()) {
      Error err = printAutoTable(out, rows, colorEnabled(flags));
      if (!err) return Error();
      cmd.err() << fmt::format("warning: table rendering failed, falling back to JSON: {}\n", err.message());
    }
  }
  if (jsonMode(out, flags)) {
    if (flags.quiet) return Error();
    return printOutput(out, mutationEnvelope(leaf, m), true);
  }
  // The service did what was asked: an answer that is not JSON (an empty 204
  // included) is shown as it came instead of failing the command.
  if (!flags.quiet && !json::valid(m.reply.body)) {
    if (!m.reply.body.empty()) printText(out, m.reply.body);
    return Error();
  }
  return printOutputWithFlags(out, m.reply.body, flags);
}

// The answer's partial failure, the write-through, the output and the exit code.
Error finishMutation(Command& cmd, const Leaf& leaf, MutationResult m) {
  const rootFlags& flags = leaf.flags;
  const LeafRow& row = leaf.row;
  const bool ok = m.reply.status >= 200 && m.reply.status <= 299;
  if (!flags.dryRun && ok) m.report = detectPartialFailure(m.reply.body);
  // The service's message, as the warning and the error line show it: controls escaped.
  const std::string failure = m.report ? text::escapeControls(m.report->message) : std::string();
  if (m.report) {
    cmd.err() << fmt::format("warning: partial failure detected in {} response: {}\n", leaf.group, failure);
    if (!m.report->resourceNames.empty()) {
      cmd.err() << fmt::format("         succeeded: {} operation(s)\n", m.report->resourceNames.size());
    }
  }
  const bool accepted = !m.report || flags.allowPartialFailure;
  m.success = ok && accepted;
  if (sendsBody(row.recipe) && !flags.dryRun && ok && accepted) {
    writeMutationResponseToStore(vl::Context(), flags.env, m.mirror, m.reply.body, row.responsePath);
  }
  if (Error err = printMutation(cmd, leaf, m)) return err;
  if (!accepted) {
    return partialFailureErr(Error::make(fmt::format("partial failure in {} response: {}", leaf.group, failure)));
  }
  return Error();
}

// ---- Recipes -------------------------------------------------------------------

Error runRead(Command& cmd, Leaf& leaf, client::Client& c, Target target) {
  addQueryFlags(leaf, target.params);
  // A cached answer would leave the service's state as it was while reporting the switch.
  if (leaf.row.changesState) c.NoCache = true;
  const std::string_view strategy = leaf.row.changesState ? "live" : "auto";
  // A refused --data-source is the user's error, not the service's.
  if (Error err = validateDataSourceStrategy(leaf.flags, strategy)) return err;
  vl::Context ctx;
  const mirrorRead mirror = mirrorReadOf(leaf.group, leaf.row.path, target.pathValues);
  Result<strategyRead> read = Error();
  if (leaf.row.recipe == Recipe::paginatedGet) {
    paginationSpec spec{.Path = target.path,
                        .All = leaf.vars.all,
                        .CursorParam = "page",
                        .Kind = "page",
                        .LimitParam = "pageSize",
                        .Stderr = &cmd.err()};
    read = resolvePaginatedReadWithStrategy(ctx, c, leaf.flags, strategy, mirror, target.params, spec);
  } else {
    read = resolveReadWithStrategy(ctx, c, leaf.flags, strategy, mirror, false, target.path, target.params, {},
                                   &cmd.err());
  }
  if (!read) return classifyAPIError(read.error(), &leaf.flags);
  return printReadAnswer(cmd, leaf.flags, read->body, read->provenance, 0);
}

Error runMutation(Command& cmd, Leaf& leaf, client::Client& c, Target target) {
  addQueryFlags(leaf, target.params);
  vl::Context ctx;
  MutationResult m{.path = target.path, .mirror = mirrorReadOf(leaf.group, leaf.row.path, target.pathValues)};
  if (leaf.row.recipe == Recipe::remove) {
    m.reply = c.DeleteWithParams(ctx, target.path, &target.params);
    if (m.reply.err) return classifyDeleteError(m.reply.err, &leaf.flags);
    return finishMutation(cmd, leaf, std::move(m));
  }
  Result<json::Value> body = requestBody(leaf);
  if (!body) return body.error();
  m.reply = methodOf(leaf.row) == "PUT" ? c.PutWithParams(ctx, target.path, &target.params, &*body)
                                        : c.PostWithParams(ctx, target.path, &target.params, &*body);
  if (m.reply.err) return classifyAPIError(m.reply.err, &leaf.flags);
  return finishMutation(cmd, leaf, std::move(m));
}

Error runLeaf(Command& cmd, Leaf& leaf, const Args& args) {
  if (wantsHelp(cmd, leaf, args)) return cmd.printHelp();
  if (Error err = checkFlags(cmd, leaf)) return err;
  Result<std::unique_ptr<client::Client>> c = newClient(leaf.flags);
  if (!c) return c.error();
  Result<Target> target = targetOf(cmd, leaf, args);
  if (!target) return target.error();
  if (isMutation(leaf.row.recipe)) return runMutation(cmd, leaf, **c, std::move(*target));
  return runRead(cmd, leaf, **c, std::move(*target));
}

// The leaf's texts are views of its row, but for its use line and example.
std::unique_ptr<Command> leafCmd(const Command& group, const LeafRow& row, rootFlags& flags, const TreeRules& rules) {
  auto leaf = std::make_shared<Leaf>(
      Leaf{.row = row, .args = positionalsOf(row), .group = group.name(), .flags = flags, .rules = rules});
  auto cmd = std::make_unique<Command>(useLine(*leaf), std::string(row.shortText));
  cmd->example = exampleOf(group, *leaf);
  annotate(*cmd, row, group.name());
  defineFlags(*cmd, row, leaf->vars);
  cmd->run = [leaf](Command& self, const Args& args) { return runLeaf(self, *leaf, args); };
  return cmd;
}

std::string wordsOf(const GroupRow& row) {
  if (!row.words.empty()) return std::string(row.words);
  std::string words(row.name);
  std::replace(words.begin(), words.end(), '-', ' ');
  return words;
}

// "Get", "Get and update", "Get, create, and update": the verbs that begin the
// names of the leaves, in this order.
std::string verbsOf(const GroupRow& row) {
  std::vector<std::string_view> verbs;
  for (std::string_view verb : {"get", "create", "update", "delete"}) {
    auto named = [verb](const LeafRow* leaf) { return leaf->name.starts_with(verb); };
    if (std::any_of(row.leaves.begin(), row.leaves.end(), named)) verbs.push_back(verb);
  }
  std::string list;
  for (size_t i = 0; i < verbs.size(); ++i) {
    if (i > 0) list += verbs.size() == 2 ? " and " : (i + 1 == verbs.size() ? ", and " : ", ");
    list += verbs[i];
  }
  if (!list.empty()) list[0] = text::asciiUpper(list[0]);
  return list;
}

std::string describe(const GroupRow& row, std::string_view parentWords) {
  if (!row.shortText.empty()) return std::string(row.shortText);
  const std::string verbs = verbsOf(row);
  if (verbs.empty()) return fmt::format("Manage {} command groups", wordsOf(row));
  if (parentWords.empty()) return fmt::format("{} {}", verbs, wordsOf(row));
  return fmt::format("{} {} for {}", verbs, wordsOf(row), parentWords);
}

std::unique_ptr<Command> groupCmd(const GroupRow& row, std::string_view parentWords, rootFlags& flags,
                                  const TreeRules& rules) {
  auto group = std::make_unique<Command>(std::string(row.name), describe(row, parentWords));
  markReadOnly(*group);
  group->hidden = parentWords.empty();
  group->run = parentNoSubcommandRunE(&flags);
  // Built when a command line or a listing reaches them, the group by then in its tree.
  const Command& self = *group;
  for (const LeafRow* leaf : row.leaves) {
    group->addLazyCommand(
        std::string(leaf->name), [&self, leaf, &flags, &rules] { return leafCmd(self, *leaf, flags, rules); }, true);
  }
  for (const GroupRow* sub : row.subGroups) {
    group->addLazyCommand(
        std::string(sub->name), [sub, &row, &flags, &rules] { return groupCmd(*sub, wordsOf(row), flags, rules); },
        true);
  }
  return group;
}

}  // namespace

std::string flagUsage(const FlagRow& flag) {
  if (flag.allowed.empty()) return std::string(flag.usage);
  return fmt::format("{} (one of: {})", flag.usage, joinValues(flag.allowed, ", "));
}

std::unique_ptr<Command> newEndpointGroupCmd(const GroupRow& group, rootFlags& flags, const TreeRules& rules,
                                             std::string_view parentWords) {
  return groupCmd(group, parentWords, flags, rules);
}

Error printReadAnswer(Command& cmd, const rootFlags& flags, const std::string& body, const DataProvenance& provenance,
                      int otherCount) {
  std::ostream& out = cmd.out();
  if (jsonMode(out, flags)) {
    if (flags.selectFields.empty() && flags.compact) return printCompactWithProvenance(out, body, provenance);
    std::string reshaped;
    const std::string_view text = shaped(body, flags, reshaped);
    return printWithProvenance(out, text, provenance);
  }
  if (wantsHumanTable(out, flags)) {
    // A list that is not one of rows is still counted; the body is read once.
    std::optional<std::vector<std::string_view>> items = json::decodeRawArray(body);
    printProvenance(cmd, items ? static_cast<int>(items->size()) : otherCount, provenance);
    const std::optional<json::TableRows> rows = json::TableRows::of(std::move(items));
    if (rows) {
      if (Error err = printAutoTable(out, *rows, colorEnabled(flags))) return err;
      noteManyRows(cmd.err(), rows->size());
      return Error();
    }
  }
  return printOutputWithFlags(out, body, flags);
}

}  // namespace vl::cli
