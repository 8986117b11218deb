// Les écrans du catalogue.
#pragma once
#include "app/web/requete.hpp"

namespace suite::articles {

Reponse liste(Requete& rq);
Reponse fiche(Requete& rq);
Reponse categories(Requete& rq);

}  // namespace suite::articles
