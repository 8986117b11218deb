// Point d'entrée : configuration, application, service HTTP.
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "app/application.hpp"
#include "app/journal.hpp"
#include "app/web/serveur.hpp"
#include "config.hpp"

// Any exception during startup or serving is printed and turned into exit status 1.
int main() {
  try {
    auto config = suite::lire_config([](const char* nom) { return std::getenv(nom); });
    suite::configurer_journal(config.dossier_donnees);
    auto app = suite::create_app(config);
    // The handler captures app by reference. app is declared before serveur, so it is destroyed
    // after it and outlives every request.
    suite::Serveur serveur(config.hote, config.port, config.threads,
                           [&app](suite::RequeteBrute&& r) { return app->traiter(std::move(r)); });
    // config.port may be 0, so the displayed address uses the port the server reports instead.
    config.port = serveur.port();
    std::cout << "Suite démarrée sur " << suite::adresse_affichee(config) << std::endl;
    serveur.servir();
  } catch (const std::exception& e) {
    std::cerr << "Suite n'a pas pu démarrer : " << e.what() << std::endl;
    return 1;
  }
  return 0;
}
