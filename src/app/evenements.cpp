// Émission synchrone, sur le fil et la connexion de l'émetteur.
#include "app/evenements.hpp"

#include <algorithm>
#include <set>

#include <spdlog/spdlog.h>

#include "app/application.hpp"
#include "app/modules.hpp"

namespace suite {

namespace {

// An empty module name marks a core listener, counted as active without a query; any other name is
// read from modules_actifs on each call, so an activation change takes effect at once.
bool actif(Connexion& db, const std::string& module) {
  return module.empty() || est_actif(db, module);
}

}  // namespace

void Bus::ecouter(const std::string& evenement, const std::string& module, Ecouteur ecouteur) {
  ecouteurs_[evenement].push_back({module, std::move(ecouteur)});
}

bool Bus::disponible(Connexion& db, const std::string& evenement) const {
  auto liste = ecouteurs_.find(evenement);
  if (liste == ecouteurs_.end()) return false;
  // Stops at the first active listener; an event whose listeners are all in inactive modules
  // reports false.
  return std::any_of(liste->second.begin(), liste->second.end(),
                     [&](const Inscription& i) { return actif(db, i.module); });
}

std::vector<nlohmann::json> Bus::emettre(Connexion& db, const std::string& evenement,
                                         const nlohmann::json& charge) const {
  std::vector<nlohmann::json> resultats;
  auto liste = ecouteurs_.find(evenement);
  if (liste == ecouteurs_.end()) return resultats;
  // Listeners run in registration order on the emitter's connection; one that throws skips the
  // rest, and the results gathered so far are lost with the exception.
  for (const auto& i : liste->second)
    if (actif(db, i.module)) resultats.push_back(i.ecouteur(db, charge));
  return resultats;
}

std::map<std::string, std::vector<std::string>> Bus::evenements_declares() const {
  std::map<std::string, std::vector<std::string>> vue;
  for (const auto& [evenement, liste] : ecouteurs_) {
    std::set<std::string> noms;
    // The set merges repeated registrations by one module and sorts the names alphabetically.
    for (const auto& i : liste) noms.insert(i.module.empty() ? "noyau" : i.module);
    vue[evenement].assign(noms.begin(), noms.end());
  }
  return vue;
}

void annoncer(Requete& rq, const std::string& evenement, const nlohmann::json& charge,
              const std::string& message) {
  try {
    rq.app.bus().emettre(rq.db(), evenement, charge);
  } catch (const std::exception& e) {
    // The rollback discards the failed listener's partial writes before the message is logged and
    // flashed.
    rq.db().rollback();
    spdlog::warn("{} : {}", evenement, e.what());
    rq.flash("erreur", message + e.what());
  }
}

}  // namespace suite
