// The pieces of the frames: owner chip, avatar, lock status, header search, navigation items,
// the area list with its counts, and the settings box.
import { useContext, useEffect, useState, type FormEvent, type ReactNode } from 'react';
import { useTheme } from '@mui/material/styles';
import { backend } from '../api/backend';
import { Icon } from '../components/Icon';
import { TextLink } from '../components/TextLink';
import { areaName } from '../components/names';
import { visuallyHidden } from '../components/style';
import { AppearanceNames, LevelNames } from '../theme/levels';
import { AppearanceContext, useLevel, useOwnerName } from '../theme/theme';
import { translate } from '../words/words';
import { followLink, navigate, useLocation } from './navigation';
import type { NavItem } from './navItems';

export function ownerLine(name: string | null): string {
  const trimmed = name?.trim();
  return trimmed ? translate('shell.nameYou', { name: trimmed }) : translate('shell.you');
}

/** The countdown text: "Locks in N min", or "Opens without a password" without a countdown. */
export function CountdownText({ minutes, size }: { minutes: number | undefined; size?: number }) {
  const theme = useTheme();
  if (minutes === undefined) return <span style={{ fontSize: size }}>{translate('shell.opensWithoutAPassword')}</span>;
  const soon = minutes <= 2;
  return (
    <span
      data-soon={soon}
      style={{ fontSize: size, color: soon ? theme.palette.state.stale.fg : undefined, fontWeight: soon ? 600 : undefined }}
    >
      {translate('shell.locksIn', { minutes })}
    </span>
  );
}

export function InitialAvatar({ name, size }: { name: string | null; size: number }) {
  const theme = useTheme();
  const trimmed = name?.trim() ?? '';
  return (
    <span
      aria-hidden
      style={{
        width: size,
        height: size,
        borderRadius: '50%',
        flexShrink: 0,
        display: 'inline-flex',
        alignItems: 'center',
        justifyContent: 'center',
        background: theme.palette.primary.main,
        color: theme.palette.primary.contrastText,
        fontFamily: theme.typography.h1.fontFamily,
        fontWeight: 700,
        fontSize: Math.round(size * 0.43),
      }}
    >
      {trimmed ? Array.from(trimmed)[0]!.toUpperCase() : <Icon name="person" size={Math.round(size * 0.6)} />}
    </span>
  );
}

export function OwnerChip() {
  const theme = useTheme();
  const level = useLevel();
  const name = useOwnerName();
  const avatar = level === 'guided' ? 50 : level === 'simple' ? 42 : 33;
  return (
    <div
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 10,
        padding: '4px 14px 4px 4px',
        borderRadius: 999,
        border: `${theme.ct.bw}px solid ${theme.palette.border.strong}`,
        background: theme.palette.background.paper,
      }}
    >
      <InitialAvatar name={name} size={avatar} />
      <span style={{ display: 'flex', flexDirection: 'column' }}>
        <span style={{ fontSize: theme.ct.small, fontWeight: 600 }}>{ownerLine(name)}</span>
        <span
          style={{
            fontSize: theme.ct.caption,
            color: level === 'standard' ? theme.palette.text.tertiary : theme.palette.text.secondary,
          }}
        >
          {translate('shell.ownerMode', { level: LevelNames[level] })}
        </span>
      </span>
    </div>
  );
}

export function LockStatus({ minutes }: { minutes: number | undefined }) {
  const theme = useTheme();
  return (
    <div
      style={{
        display: 'inline-flex',
        alignItems: 'center',
        gap: 10,
        padding: '6px 12px',
        borderRadius: theme.ct.r,
        border: `1px solid ${theme.palette.divider}`,
        background: theme.palette.background.default,
      }}
    >
      <Icon name="laptop" size={22} />
      <span style={{ display: 'flex', flexDirection: 'column' }}>
        <span style={{ fontSize: 14, fontWeight: 600 }}>{translate('shell.thisComputerOpen')}</span>
        <CountdownText minutes={minutes} size={13} />
      </span>
    </div>
  );
}

export function HeaderSearch() {
  const theme = useTheme();
  const { query } = useLocation();
  const [text, setText] = useState(() => query.get('q') ?? '');
  const submit = (event: FormEvent) => {
    event.preventDefault();
    const trimmed = text.trim();
    if (trimmed) navigate(`/search?q=${encodeURIComponent(trimmed)}`);
  };
  return (
    <form role="search" onSubmit={submit} style={{ position: 'relative', width: 380 }}>
      <label htmlFor="header-search" style={visuallyHidden}>
        {translate('shell.searchEverything')}
      </label>
      <span style={{ position: 'absolute', left: 12, top: 12, color: theme.palette.text.secondary }}>
        <Icon name="search" size={20} />
      </span>
      <input
        id="header-search"
        type="search"
        value={text}
        placeholder={translate('shell.searchEverything')}
        onChange={(event) => setText(event.target.value)}
        style={{
          width: '100%',
          height: 44,
          boxSizing: 'border-box',
          paddingLeft: 42,
          paddingRight: 14,
          font: 'inherit',
          fontSize: theme.ct.fs,
          color: theme.palette.text.primary,
          background: theme.palette.background.paper,
          border: `${theme.ct.bw}px solid ${theme.palette.border.strong}`,
          borderRadius: theme.ct.r,
        }}
      />
    </form>
  );
}

export function SidebarNavItem({ item, active }: { item: NavItem; active: boolean }) {
  const theme = useTheme();
  return (
    <a
      href={item.href}
      aria-current={active ? 'page' : undefined}
      onClick={(event) => followLink(event, item.href)}
      style={{
        display: 'flex',
        alignItems: 'center',
        gap: 12,
        minHeight: 44,
        padding: '0 12px',
        borderRadius: 8,
        fontSize: 16,
        fontWeight: active ? 600 : 500,
        textDecoration: 'none',
        color: active ? theme.palette.primary.ink : theme.palette.text.secondary,
        background: active ? theme.palette.background.paper : 'transparent',
        border: `1px solid ${active ? theme.palette.border.strong : 'transparent'}`,
      }}
    >
      <Icon name={item.icon} size={22} colour={active ? theme.palette.primary.main : undefined} />
      {translate(item.label)}
    </a>
  );
}

export interface AreaCount {
  area: string;
  name: string;
  count: number;
}

/** Records counted by area on every change of path; a failure keeps the previous list. */
export function useAreaCounts(): AreaCount[] {
  const { path } = useLocation();
  const [counts, setCounts] = useState<AreaCount[]>([]);
  useEffect(() => {
    let live = true;
    backend
      .records({})
      .then((records: { area: string }[]) => {
        if (!live || !Array.isArray(records)) return;
        const byArea = new Map<string, number>();
        for (const r of records) byArea.set(r.area, (byArea.get(r.area) ?? 0) + 1);
        const list = [...byArea].map(([area, count]) => ({ area, name: areaName(area), count }));
        list.sort((a, b) => a.name.localeCompare(b.name));
        setCounts(list);
      })
      .catch(() => {});
    return () => {
      live = false;
    };
  }, [path]);
  return counts;
}

export function AreaList({ counts, onChoose }: { counts: AreaCount[]; onChoose?: () => void }) {
  const theme = useTheme();
  return (
    <section aria-labelledby="areas-heading">
      <h2
        id="areas-heading"
        style={{ margin: '0 0 8px', fontSize: 13, textTransform: 'uppercase', color: theme.palette.text.tertiary, fontWeight: 600 }}
      >
        {translate('shell.areas')}
      </h2>
      <ul style={{ listStyle: 'none', margin: 0, padding: 0 }}>
        {counts.map((c) => {
          const href = `/search?area=${c.area}`;
          return (
            <li key={c.area}>
              <a
                href={href}
                onClick={(event) => {
                  followLink(event, href);
                  onChoose?.();
                }}
                style={{
                  display: 'flex',
                  justifyContent: 'space-between',
                  gap: 8,
                  padding: '8px 12px',
                  color: theme.palette.text.secondary,
                  textDecoration: 'none',
                  fontSize: 15,
                }}
              >
                <span>{c.name}</span>
                <span style={{ color: theme.palette.text.tertiary }}>{c.count}</span>
              </a>
            </li>
          );
        })}
      </ul>
    </section>
  );
}

export function SettingsBox({ onChoose }: { onChoose?: () => void }) {
  const theme = useTheme();
  const level = useLevel();
  const { appearance } = useContext(AppearanceContext);
  const line =
    translate('shell.level', { level: LevelNames[level] }) + (appearance !== 'system' ? ` · ${AppearanceNames[appearance]}` : '');
  return (
    <div style={{ display: 'flex', flexDirection: 'column', gap: 4, padding: '12px 12px' }}>
      <strong style={{ fontSize: 15 }}>{translate('level.settings')}</strong>
      <span style={{ fontSize: 14, color: theme.palette.text.secondary }}>{line}</span>
      <TextLink href="/settings" onClick={onChoose}>
        {translate('shell.openSettings')}
      </TextLink>
    </div>
  );
}

export function Hidden({ children }: { children: ReactNode }) {
  return <span style={visuallyHidden}>{children}</span>;
}
