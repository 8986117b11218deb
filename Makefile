# Les trois gestes du développeur : lancer, tester, mesurer.
# Chaque cible installe d'abord ce qui manque (scripts/dependances.sh).
.PHONY: run test bench dependances dependances-tests

dependances:
	bash scripts/dependances.sh

dependances-tests:
	bash scripts/dependances.sh --tests

# Serveur optimisé, sans sanitiseurs, sur son dossier de données par défaut (build/data).
run: dependances
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build build
	./build/suite

# Tests construits avec AddressSanitizer et UndefinedBehaviorSanitizer.
test: dependances-tests
	cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DSUITE_TESTS=ON -DSUITE_SANITISEURS=ON
	cmake --build build-test
	ctest --test-dir build-test --output-on-failure -j2

# Mesures (jamais des tests chronométrés) : le serveur vu de l'extérieur, puis les listes.
bench: dependances-tests
	cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release -DSUITE_BENCH=ON
	cmake --build build
	bash bench/mesurer.sh build/suite
	./build/bench/bench_listes
