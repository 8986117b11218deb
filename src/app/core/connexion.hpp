// Installation, connexion, déconnexion et accueil.
#pragma once
#include <optional>

#include "app/web/requete.hpp"

namespace suite {

constexpr int MDP_MIN = 8;
constexpr int ECHECS_MAX = 5;
constexpr int BLOCAGE_MINUTES = 15;

Reponse installation(Requete& rq);
Reponse connexion(Requete& rq);
Reponse deconnexion(Requete& rq);
Reponse accueil(Requete& rq);

// Étape du pipeline : tant qu'aucun utilisateur n'existe, tout mène à l'installation.
std::optional<Reponse> redirection_installation(Requete& rq);
// `suivant` n'est suivi que s'il reste sur ce site : un seul « / » en tête, pas de « \ ».
bool suivant_sur(const std::string& suivant);
// Le message commun de longueur minimale d'un mot de passe.
std::string message_mdp_court();

}  // namespace suite
