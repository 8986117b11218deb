// Serveur HTTP/1.1 : un fil d'entrées-sorties asynchrones et un groupe de fils de travail.
// Seule une requête complète occupe un fil de travail ; les connexions lentes ou inactives
// n'attendent que sur le fil d'entrées-sorties, bornées par des délais.
#pragma once
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/web/http.hpp"

namespace suite {

struct Delais {
  std::chrono::milliseconds inactivite{30000};  // connexion gardée ouverte sans requête
  std::chrono::milliseconds requete{15000};     // du premier octet à la requête complète
  std::chrono::milliseconds ecriture{30000};
};

class Serveur {
 public:
  using Traitement = std::function<Reponse(RequeteBrute&&)>;
  // Lève ErreurDemarrage si l'adresse ne peut pas être écoutée.
  Serveur(const std::string& hote, unsigned short port, unsigned fils, Traitement traitement,
          Delais delais = {});
  ~Serveur();
  unsigned short port() const;
  // Sert sur le fil appelant jusqu'à arreter().
  void servir();
  // Sert sur un fil à part (tests, mesures).
  void demarrer();
  void arreter();

  struct Etat;  // défini dans serveur.cpp, où vit Beast

 private:
  std::unique_ptr<Etat> etat_;
};

}  // namespace suite
