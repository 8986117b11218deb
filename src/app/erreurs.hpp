// La base commune des erreurs des modules : une liste de messages, que les écrans affichent
// un par un ; le texte de l'erreur est ces messages joints par « ; ».
#pragma once
#include <stdexcept>
#include <string>
#include <vector>

#include "app/texte.hpp"

namespace suite {

struct ErreurMetier : std::runtime_error {
  explicit ErreurMetier(std::vector<std::string> messages)
      : std::runtime_error(joindre(messages, "; ")), erreurs(std::move(messages)) {}
  explicit ErreurMetier(const std::string& message) : ErreurMetier(std::vector<std::string>{message}) {}
  std::vector<std::string> erreurs;
};

}  // namespace suite
