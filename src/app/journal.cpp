// Les avertissements et erreurs (sauvegarde automatique, écouteurs) vont aux deux destinations.
#include "app/journal.hpp"

#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

namespace suite {

void configurer_journal(const std::filesystem::path& dossier_donnees) {
  // Each file rotates at 5 MiB and three rotated files are kept beside suite.log, so the log stays
  // near 20 MiB at most.
  constexpr size_t TAILLE_FICHIER = 5 * 1024 * 1024;
  constexpr size_t FICHIERS_GARDES = 3;
  auto console = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
  auto fichier = std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
      (dossier_donnees / "suite.log").string(), TAILLE_FICHIER, FICHIERS_GARDES);
  auto journal = std::make_shared<spdlog::logger>("suite", spdlog::sinks_init_list{console, fichier});
  journal->set_level(spdlog::level::info);
  // Warnings and errors are written out at once; info lines may stay buffered until a later flush.
  journal->flush_on(spdlog::level::warn);
  // As the default logger, it receives plain spdlog::warn calls made anywhere in the program, on
  // both sinks.
  spdlog::set_default_logger(journal);
}

}  // namespace suite
