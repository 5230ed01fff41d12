#!/usr/bin/python3
"""Fits the win/draw/loss model of chess/WinDrawLoss to Quorvex's own games.

Input: PGN files of games that cutechess-cli played with Quorvex on both
sides, the engines' scores in the move comments ("{+0.35/12 0.101s}").
pgn-extract (Debian package) adds the position after every move, so each
scored move gives one sample: the score from the mover's point of view, the
material on the board before the move (pawn 1, knight and bishop 4, rook 6,
queen 12, both sides, 96 at the start) and the game's result for the mover.

Model, with t = clamp(material, 10, 96) / 96:
    a(t) = a0 + a1 t + a2 t^2,  b(t) = b0 + b1 t + b2 t^2
    win = 1 / (1 + exp((a - s) / b)),  loss = 1 / (1 + exp((a + s) / b))
fitted by maximum likelihood (Nelder-Mead on the mean log-likelihood).
Prints the constants for WinDrawLoss.hpp and, with --plot, draws predicted
against observed outcomes by score into a PNG.

Usage: tools/wdl_fit.py games.pgn [more.pgn ...] [--plot docs/wdl.png]
Needs: scripts/deps.sh tools (pgn-extract, python3-numpy, python3-matplotlib).
"""
import argparse
import re
import subprocess
import sys

import numpy as np

VALUES = {'p': 1, 'n': 4, 'b': 4, 'r': 6, 'q': 12, 'k': 0}
START_FEN = 'rnbqkbnr/pppppppp/8/8/8/8/PPPPPPPP/RNBQKBNR w KQkq - 0 1'
SCORE = re.compile(r'^\s*([+-]?)(\d+\.\d+|M\d+)/\d+')
FEN = re.compile(r'^\s*([pnbrqkPNBRQK1-8/]+) ([wb]) ')
MIN_MATERIAL, MAX_MATERIAL = 10, 96


def material(fen_board):
    return sum(VALUES[c.lower()] for c in fen_board if c.isalpha())


def samples(paths):
    """(score cp for the mover, material before the move, result for the mover)."""
    pgn_extract = 'pgn-extract'
    for cand in ('/usr/games/pgn-extract', '/usr/bin/pgn-extract'):
        try:
            open(cand).close()
            pgn_extract = cand
        except OSError:
            pass
    out = []
    for path in paths:
        text = subprocess.run([pgn_extract, '--fencomments', '-s', path], check=True,
                              capture_output=True, text=True).stdout
        for game in re.split(r'\n(?=\[Event )', text):
            res = re.search(r'\[Result "([^"]+)"\]', game)
            if not res or res.group(1) not in ('1-0', '0-1', '1/2-1/2'):
                continue
            white_result = {'1-0': 1, '0-1': -1, '1/2-1/2': 0}[res.group(1)]
            tag = re.search(r'\[FEN "([^"]+)"\]', game)
            prev = (tag.group(1) if tag else START_FEN)
            pending = None
            for comment in re.findall(r'\{([^}]*)\}', game):
                comment = ' '.join(comment.split())
                m = SCORE.match(comment)
                if m:
                    pending = None if m.group(2).startswith('M') else \
                        (-1 if m.group(1) == '-' else 1) * round(float(m.group(2)) * 100)
                    continue
                f = FEN.match(comment + ' ')
                if not f:
                    continue
                if pending is not None:
                    board, side = prev.split()[0], prev.split()[1]
                    mover = 1 if side == 'w' else -1
                    out.append((pending, material(board), white_result * mover))
                prev = comment
                pending = None
    return np.array(out, dtype=float)


def model(params, s, m):
    t = np.clip(m, MIN_MATERIAL, MAX_MATERIAL) / 96.0
    a = params[0] + (params[1] + params[2] * t) * t
    b = np.maximum(params[3] + (params[4] + params[5] * t) * t, 1.0)
    win = 1.0 / (1.0 + np.exp((a - s) / b))
    loss = 1.0 / (1.0 + np.exp((a + s) / b))
    return win, np.clip(1.0 - win - loss, 0.0, 1.0), loss


def neg_log_likelihood(params, s, m, r):
    win, draw, loss = model(params, s, m)
    p = np.where(r > 0, win, np.where(r < 0, loss, draw))
    return -np.mean(np.log(np.maximum(p, 1e-9)))


def nelder_mead(f, x0, step, iters=4000, tol=1e-10):
    n = len(x0)
    pts = [np.array(x0, dtype=float)]
    for i in range(n):
        x = np.array(x0, dtype=float)
        x[i] += step[i]
        pts.append(x)
    vals = [f(p) for p in pts]
    for _ in range(iters):
        order = np.argsort(vals)
        pts = [pts[i] for i in order]
        vals = [vals[i] for i in order]
        if vals[-1] - vals[0] < tol:
            break
        centre = np.mean(pts[:-1], axis=0)
        refl = centre + (centre - pts[-1])
        fr = f(refl)
        if fr < vals[0]:
            exp = centre + 2 * (centre - pts[-1])
            fe = f(exp)
            pts[-1], vals[-1] = (exp, fe) if fe < fr else (refl, fr)
        elif fr < vals[-2]:
            pts[-1], vals[-1] = refl, fr
        else:
            con = centre + 0.5 * (pts[-1] - centre)
            fc = f(con)
            if fc < vals[-1]:
                pts[-1], vals[-1] = con, fc
            else:
                for i in range(1, n + 1):
                    pts[i] = pts[0] + 0.5 * (pts[i] - pts[0])
                    vals[i] = f(pts[i])
    best = int(np.argmin(vals))
    return pts[best], vals[best]


def plot(params, data, path):
    import matplotlib
    matplotlib.use('Agg')
    import matplotlib.pyplot as plt
    s, m, r = data[:, 0], data[:, 1], data[:, 2]
    groups = [('all positions', np.ones_like(s, dtype=bool)),
              ('material > 64', m > 64), ('material 33-64', (m > 32) & (m <= 64)), ('material <= 32', m <= 32)]
    edges = np.arange(-800, 801, 50)
    fig, axes = plt.subplots(1, len(groups), figsize=(18, 4.8), sharey=True)
    for ax, (title, sel) in zip(axes, groups):
        centres, obs, pred, counts = [], [], [], []
        for lo, hi in zip(edges[:-1], edges[1:]):
            k = sel & (s >= lo) & (s < hi)
            if k.sum() < 30:
                continue
            w, d, l = model(params, s[k], m[k])
            centres.append((lo + hi) / 2)
            obs.append([(r[k] > 0).mean(), (r[k] == 0).mean(), (r[k] < 0).mean()])
            pred.append([w.mean(), d.mean(), l.mean()])
            counts.append(int(k.sum()))
        obs, pred = np.array(obs), np.array(pred)
        for i, (name, colour) in enumerate([('win', 'tab:green'), ('draw', 'tab:gray'), ('loss', 'tab:red')]):
            ax.plot(centres, obs[:, i], 'o', color=colour, markersize=4, label=f'observed {name}')
            ax.plot(centres, pred[:, i], '-', color=colour, label=f'predicted {name}')
        ax.set_title(f'{title} ({int(sel.sum())} positions)')
        ax.set_xlabel('search score, centipawns for the side to move')
        ax.grid(alpha=0.3)
    axes[0].set_ylabel('fraction of games')
    axes[0].legend(fontsize=8)
    fig.suptitle('Quorvex win/draw/loss model: predicted (lines) against observed outcomes (points) '
                 'by score, 50 cp bins of at least 30 positions')
    fig.tight_layout()
    fig.savefig(path, dpi=80)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('pgn', nargs='+')
    ap.add_argument('--plot')
    args = ap.parse_args()
    data = samples(args.pgn)
    games = sum(open(p, errors='replace').read().count('[Result ') for p in args.pgn)
    data = data[np.abs(data[:, 0]) <= 2000]
    s, m, r = data[:, 0], data[:, 1], data[:, 2]
    print(f'games: {games}, positions: {len(data)}, wins {int((r > 0).sum())} draws {int((r == 0).sum())} '
          f'losses {int((r < 0).sum())}')
    f = lambda p: neg_log_likelihood(p, s, m, r)
    best, val = nelder_mead(f, [200, 0, 0, 100, 0, 0], [50, 50, 50, 30, 30, 30])
    for _ in range(3):  # restarts around the best point
        best, val = nelder_mead(f, best, [20, 20, 20, 10, 10, 10])
    print(f'mean log-likelihood: {-val:.5f}')
    print('    static constexpr double A[3] = {%.1f, %.1f, %.1f};' % tuple(best[:3]))
    print('    static constexpr double B[3] = {%.1f, %.1f, %.1f};' % tuple(best[3:]))
    if args.plot:
        plot(best, data, args.plot)
        print(f'plot: {args.plot}')


if __name__ == '__main__':
    sys.exit(main())
