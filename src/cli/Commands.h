#pragma once

#include "cli/CliContext.h"

// The commands of quorel-cli. Each runs on a context whose command line names it and returns the
// program's exit code.
int RunPorts(CliContext& context);
int RunInfo(CliContext& context);
int RunPosition(CliContext& context);
int RunStatus(CliContext& context);
int RunRecording(CliContext& context);
int RunNoise(CliContext& context);
int RunUserMemory(CliContext& context);
int RunErrorMap(CliContext& context);
int RunConfig(CliContext& context);
int RunZero(CliContext& context);
int RunMultiturn(CliContext& context);
int RunFactoryReset(CliContext& context);
int RunCheck(CliContext& context);
int RunResults(CliContext& context);
int RunServiceReport(CliContext& context);

// Parses and runs a whole command line (the arguments after the program's name), printing help,
// results and errors. Returns the exit code.
int RunCli(const std::vector<std::string>& args);
