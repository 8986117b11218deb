// Les écrans du module des contacts.
#pragma once
#include "app/web/requete.hpp"

namespace suite::contacts {

Reponse liste(Requete& rq);
Reponse fiche(Requete& rq);

}  // namespace suite::contacts
