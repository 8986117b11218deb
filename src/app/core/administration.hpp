// Les écrans d'administration du noyau : société, utilisateurs, rôles, modules, sauvegardes.
#pragma once
#include "app/web/requete.hpp"

namespace suite {

Reponse societe(Requete& rq);
Reponse utilisateurs(Requete& rq);
Reponse utilisateur(Requete& rq);
Reponse roles_liste(Requete& rq);
Reponse role_form(Requete& rq);
Reponse modules(Requete& rq);
Reponse sauvegardes(Requete& rq);
Reponse sauvegarde_telecharger(Requete& rq);
Reponse sauvegarde_restaurer(Requete& rq);

}  // namespace suite
