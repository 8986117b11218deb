// Le serveur par de vraies sockets : connexions inactives ou lentes, délais, limites.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "outils/serveur_test.hpp"

namespace suite {
namespace {

using namespace std::chrono_literals;
using test::ServeurTest;

int connecter(unsigned short port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in adresse{};
  adresse.sin_family = AF_INET;
  adresse.sin_port = htons(port);
  adresse.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  EXPECT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&adresse), sizeof adresse), 0);
  return fd;
}

void envoyer(int fd, const std::string& texte) {
  EXPECT_EQ(::send(fd, texte.data(), texte.size(), MSG_NOSIGNAL), static_cast<ssize_t>(texte.size()));
}

// Lit jusqu'à la fermeture par le serveur ou l'échéance ; vrai si le serveur a fermé.
bool ferme_par_le_serveur(int fd, std::chrono::milliseconds echeance) {
  auto fin = std::chrono::steady_clock::now() + echeance;
  char tampon[4096];
  while (std::chrono::steady_clock::now() < fin) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 50) > 0) {
      auto n = ::recv(fd, tampon, sizeof tampon, 0);
      if (n <= 0) return true;
    }
  }
  return false;
}

TEST(Serveur, LesConnexionsInactivesOuLentesNeBloquentPersonne) {
  ServeurTest s;
  std::vector<int> sockets;
  for (int i = 0; i < 50; ++i) sockets.push_back(connecter(s.port()));  // inactives
  for (int i = 0; i < 50; ++i) {
    int fd = connecter(s.port());
    envoyer(fd, "GET /static/style.css HTTP/1.1\r\nHost: x\r\n");  // requête à moitié
    sockets.push_back(fd);
  }
  std::this_thread::sleep_for(100ms);
  auto nav = s.navigateur();
  auto debut = std::chrono::steady_clock::now();
  EXPECT_EQ(nav.get("/static/style.css").statut, 200);
  auto duree = std::chrono::steady_clock::now() - debut;
  EXPECT_LT(duree, 500ms);  // borne large : sans file de travail dédiée, on attendrait des secondes
  for (int fd : sockets) ::close(fd);
}

TEST(Serveur, DelaisDInactiviteEtDeRequete) {
  Delais courts{.inactivite = 200ms, .requete = 300ms, .ecriture = 1000ms};
  ServeurTest s({.delais = courts});
  int inactive = connecter(s.port());
  EXPECT_TRUE(ferme_par_le_serveur(inactive, 2s));
  ::close(inactive);

  // Un octet toutes les 100 ms ne repousse pas l'échéance de la requête entière.
  int goutte = connecter(s.port());
  std::string requete = "GET /static/style.css HTTP/1.1\r\nHost: x\r\n\r\n";
  auto debut = std::chrono::steady_clock::now();
  bool ferme = false;
  for (char c : requete) {
    if (::send(goutte, &c, 1, MSG_NOSIGNAL) != 1) { ferme = true; break; }
    if (ferme_par_le_serveur(goutte, 100ms)) { ferme = true; break; }
  }
  EXPECT_TRUE(ferme);
  EXPECT_LT(std::chrono::steady_clock::now() - debut, 2s);
  ::close(goutte);
}

TEST(Serveur, KeepAliveEtCorpsTropGros) {
  ServeurTest s;
  int fd = connecter(s.port());
  envoyer(fd, "GET /static/style.css HTTP/1.1\r\nHost: x\r\n\r\nGET /nexiste HTTP/1.1\r\nHost: x\r\n\r\n");
  std::string recu;
  char tampon[65536];
  while (recu.find("404 Not Found") == std::string::npos) {
    auto n = ::recv(fd, tampon, sizeof tampon, 0);
    ASSERT_GT(n, 0);
    recu.append(tampon, static_cast<size_t>(n));
  }
  EXPECT_NE(recu.find("HTTP/1.1 200 OK"), std::string::npos);
  ::close(fd);

  // Le corps annoncé dépasse la limite : refusé dès les en-têtes, sans tout lire.
  fd = connecter(s.port());
  envoyer(fd, "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 2097152\r\n\r\naaaa");
  auto n = ::recv(fd, tampon, sizeof tampon, 0);
  ASSERT_GT(n, 0);
  EXPECT_EQ(std::string(tampon, static_cast<size_t>(n)).find("HTTP/1.1 413"), 0u);
  ::close(fd);
}

}  // namespace
}  // namespace suite
