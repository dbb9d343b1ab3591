#pragma once
// Command line of pindrift-scores.
#include <string>

#include "server/ScoreServer.h"
#include "server/ScoreService.h"

namespace scores {

struct Options {
  ServerConfig server;
  ServiceConfig service;
  std::string db = "sqlite";
  std::string dataDir = "scores-data";
  std::string secretFile;
  int watchPid = 0;  ///< exit when this process is gone (0: never)
  bool help = false;
  bool version = false;
};

/// The --help text.
const char* usageText();
/// Parses argv (--name value or --name=value). False with a one-line
/// message in error on a bad command line.
bool parseOptions(int argc, char** argv, Options& o, std::string& error);
/// Reads the secret into o.service.secret: PINDRIFT_SCORES_SECRET, else
/// --secret-file. False with a one-line message in error when there is none.
bool readSecret(Options& o, std::string& error);

}  // namespace scores
