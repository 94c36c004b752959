// SPDX-License-Identifier: GPL-3.0-or-later
// The strength levels the page offers: the engine's UCI_Elo levels that were
// measured (README.md, "Strength levels"), with what the measurement found.
// Each was played at 10 s + 0.1 s on one thread, 200 games with the openings
// of tools/openings_balanced.txt; "rating" is the opponent's rating plus the
// Elo difference of the score.
export const Levels = [
  { value: 'full', name: 'Full strength', opponent: 'Stockfish at UCI_Elo 1900', games: 200, score: 55.8, rating: 1940 },
  { value: '1800', name: 'Level 1800', opponent: 'Stockfish at UCI_Elo 1800', games: 200, score: 47.0, rating: 1779 },
  { value: '1700', name: 'Level 1700', opponent: 'Stockfish at UCI_Elo 1700', games: 200, score: 46.2, rating: 1674 },
  { value: '1600', name: 'Level 1600', opponent: 'Stockfish at UCI_Elo 1600', games: 199, score: 45.7, rating: 1570 },
  { value: '1500', name: 'Level 1500', opponent: 'Stockfish at UCI_Elo 1500', games: 200, score: 51.5, rating: 1510 },
  { value: '1350', name: 'Level 1350', opponent: 'Stockfish at UCI_Elo 1350', games: 200, score: 43.2, rating: 1303 },
  { value: '1200', name: 'Level 1200', opponent: 'Stockfish at UCI_Elo 1350', games: 200, score: 32.0, rating: 1219 },
  { value: '1150', name: 'Level 1150', opponent: 'Tavrilo at level 1350', games: 200, score: 21.8, rating: 1128 },
  { value: '1000', name: 'Level 1000', opponent: 'Tavrilo at level 1200', games: 200, score: 28.7, rating: 1042 },
];

export const levelOf = (value) => Levels.find((level) => level.value === String(value));

// One line on what a level means.
export function levelNote(level) {
  return `${level.name}: ${level.score.toFixed(1)} % in ${level.games} games against ${level.opponent} at 10 s + 0.1 s, about ${level.rating} on Stockfish's scale.`;
}

// The options a game search at this level sets.
export function levelOptions(level) {
  return level.value === 'full' ? { UCI_LimitStrength: 'false' } : { UCI_Elo: level.value, UCI_LimitStrength: 'true' };
}
