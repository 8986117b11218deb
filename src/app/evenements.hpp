// Le bus d'événements : les modules ne s'appellent jamais entre eux, ils émettent des
// événements nommés dont le noyau appelle les écouteurs des modules actifs à cet instant.
// La table des écouteurs est remplie au démarrage puis seulement lue : aucun verrou.
#pragma once
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/db.hpp"

namespace suite {

// Reçoit la connexion de l'émetteur et la charge utile ; renvoie son résultat (null s'il n'en a pas).
using Ecouteur = std::function<nlohmann::json(Connexion& db, const nlohmann::json& charge)>;

class Bus {
 public:
  // `module` vide : un écouteur du noyau, toujours actif.
  void ecouter(const std::string& evenement, const std::string& module, Ecouteur ecouteur);
  // Vrai quand un écouteur du noyau ou d'un module actif attend cet événement.
  bool disponible(Connexion& db, const std::string& evenement) const;
  // Appelle dans l'ordre d'enregistrement les écouteurs actifs et renvoie leurs résultats.
  // L'erreur d'un écouteur arrête l'émission et parvient telle quelle à l'émetteur.
  std::vector<nlohmann::json> emettre(Connexion& db, const std::string& evenement,
                                      const nlohmann::json& charge) const;
  // Diagnostic : chaque événement et les modules qui l'écoutent, le noyau écrit « noyau ».
  std::map<std::string, std::vector<std::string>> evenements_declares() const;

 private:
  struct Inscription {
    std::string module;
    Ecouteur ecouteur;
  };
  std::map<std::string, std::vector<Inscription>> ecouteurs_;
};

struct Requete;

// Émet un avis après le commit de l'émetteur. L'erreur d'un écouteur est annulée, journalisée
// (« {evenement} : {e} ») et affichée (`message` suivi de l'erreur) ; elle ne va pas plus loin.
void annoncer(Requete& rq, const std::string& evenement, const nlohmann::json& charge,
              const std::string& message);

}  // namespace suite
