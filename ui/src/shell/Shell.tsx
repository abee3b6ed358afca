// The frame around every screen once the vault is open: sidebar (Standard, wide), top bar
// (Simple and Guided, wide) or compact (narrow), with the navigation and the lock status.
import { useState, type ReactNode } from 'react';
import Drawer from '@mui/material/Drawer';
import { useTheme } from '@mui/material/styles';
import { BrandMark } from '../components/BrandMark';
import { Button } from '../components/Button';
import { Icon } from '../components/Icon';
import { LevelNames } from '../theme/levels';
import { useLevel, useOwnerName } from '../theme/theme';
import { translate } from '../words/words';
import { useIdleCountdown } from './countdown';
import {
  AreaList,
  CountdownText,
  HeaderSearch,
  InitialAvatar,
  LockStatus,
  OwnerChip,
  ownerLine,
  SettingsBox,
  SidebarNavItem,
  useAreaCounts,
} from './framePieces';
import { HelpBar } from './help';
import { followLink, goBack, useLocation } from './navigation';
import { isActivePath, navItems, TopLevelPaths } from './navItems';
import { HEADER_SEARCH, useWidthAtLeast, WIDE } from './width';

export interface ShellProps {
  children?: ReactNode;
  timeoutSeconds?: number;
  onLock?: () => void;
}

interface FrameProps {
  children?: ReactNode;
  minutes: number | undefined;
  onLock?: () => void;
}

export function Shell({ children, timeoutSeconds, onLock }: ShellProps) {
  const level = useLevel();
  const wide = useWidthAtLeast(WIDE);
  const minutes = useIdleCountdown(timeoutSeconds);
  if (!wide) return <CompactShell minutes={minutes} onLock={onLock}>{children}</CompactShell>;
  if (level === 'standard') return <SidebarShell minutes={minutes} onLock={onLock}>{children}</SidebarShell>;
  return <TopBarShell onLock={onLock}>{children}</TopBarShell>;
}

function HomeBrand({ size, textSize }: { size: number; textSize: number }) {
  return (
    <a
      href="/"
      aria-label={translate('shell.quenmarrowHome')}
      onClick={(event) => followLink(event, '/')}
      style={{ textDecoration: 'none', display: 'inline-flex' }}
    >
      <BrandMark size={size} textSize={textSize} />
    </a>
  );
}

function LockButton({ onLock, style }: { onLock?: () => void; style?: React.CSSProperties }) {
  if (!onLock) return null;
  return (
    <Button variant="secondary" size="small" icon="lock" onClick={onLock} style={{ whiteSpace: 'nowrap', flexShrink: 0, ...style }}>
      {translate('shell.lockNow')}
    </Button>
  );
}

export function SidebarShell({ children, minutes, onLock }: FrameProps) {
  const theme = useTheme();
  const { path } = useLocation();
  const searchRoom = useWidthAtLeast(HEADER_SEARCH);
  const counts = useAreaCounts();
  return (
    <div data-frame="sidebar" style={{ display: 'flex', minHeight: '100vh', background: theme.palette.background.default }}>
      <aside
        className="qm-no-print"
        style={{ width: 248, flexShrink: 0, borderRight: `1px solid ${theme.palette.divider}`, background: theme.palette.surface.sunken }}
      >
        <div
          style={{
            position: 'sticky',
            top: 0,
            height: '100vh',
            overflowY: 'auto',
            boxSizing: 'border-box',
            padding: '24px 14px',
            display: 'flex',
            flexDirection: 'column',
            gap: 28,
          }}
        >
          <HomeBrand size={30} textSize={22} />
          <Button full icon="plus" href="/new">
            {translate('shell.newRecord')}
          </Button>
          <nav aria-label={translate('shell.main')} style={{ display: 'flex', flexDirection: 'column', gap: 4 }}>
            {navItems('standard', false).map((item) => (
              <SidebarNavItem key={item.href} item={item} active={isActivePath(item.href, path)} />
            ))}
          </nav>
          <AreaList counts={counts} />
          <div style={{ marginTop: 'auto' }}>
            <SettingsBox />
          </div>
        </div>
      </aside>
      <div style={{ flex: 1, minWidth: 0, display: 'flex', flexDirection: 'column' }}>
        <header
          className="qm-no-print"
          style={{
            height: 76,
            boxSizing: 'border-box',
            padding: '0 48px',
            borderBottom: `1px solid ${theme.palette.divider}`,
            display: 'flex',
            alignItems: 'center',
            gap: 16,
          }}
        >
          {searchRoom && <HeaderSearch />}
          <span style={{ flex: 1 }} />
          <OwnerChip />
          <LockStatus minutes={minutes} />
          <LockButton onLock={onLock} />
        </header>
        <main
          style={{
            padding: '40px 48px 64px',
            display: 'flex',
            flexDirection: 'column',
            gap: theme.ct.gap,
            width: '100%',
            maxWidth: 1392,
            margin: '0 auto',
            boxSizing: 'border-box',
          }}
        >
          {children}
        </main>
      </div>
    </div>
  );
}

export function TopBarShell({ children, onLock }: { children?: ReactNode; onLock?: () => void }) {
  const theme = useTheme();
  const level = useLevel();
  const { path } = useLocation();
  const guided = level === 'guided';
  const ct = theme.ct;
  const nav = (
    <nav
      aria-label={translate('shell.main')}
      style={{ display: 'flex', flexWrap: 'wrap', gap: 12, flexBasis: guided ? '100%' : undefined, order: guided ? 10 : undefined, marginLeft: guided ? 0 : 16 }}
    >
      {navItems(level, false).map((item) => {
        const active = isActivePath(item.href, path);
        return (
          <a
            key={item.href}
            href={item.href}
            aria-current={active ? 'page' : undefined}
            onClick={(event) => followLink(event, item.href)}
            style={{
              display: 'inline-flex',
              alignItems: 'center',
              gap: 10,
              minHeight: ct.target,
              paddingInline: ct.pad,
              borderRadius: ct.r,
              fontSize: ct.fs,
              fontWeight: active ? 700 : 500,
              textDecoration: 'none',
              color: active ? theme.palette.text.primary : theme.palette.text.secondary,
              background: active ? theme.palette.background.paper : 'transparent',
              border: `${ct.bw}px solid ${active ? theme.palette.border.strong : 'transparent'}`,
              boxSizing: 'border-box',
            }}
          >
            <Icon name={item.icon} size={ct.icon} colour={active ? theme.palette.primary.main : undefined} />
            {translate(item.label)}
          </a>
        );
      })}
    </nav>
  );
  return (
    <div data-frame="topbar" style={{ display: 'flex', flexDirection: 'column', minHeight: '100vh' }}>
      <header
        className="qm-no-print"
        style={{
          display: 'flex',
          flexWrap: 'wrap',
          alignItems: 'center',
          gap: guided ? 30 : 25,
          padding: guided ? '24px 48px' : '20px 48px',
          borderBottom: `${guided ? 2 : 1.5}px solid ${theme.palette.divider}`,
        }}
      >
        <HomeBrand size={guided ? 40 : 34} textSize={guided ? 31 : 26} />
        {nav}
        <span style={{ flex: 1 }} />
        {!guided && (
          <Button icon="plus" href="/new">
            {translate('shell.newRecord')}
          </Button>
        )}
        <OwnerChip />
        {onLock && (
          <Button variant="secondary" icon="lock" onClick={onLock}>
            {translate('shell.lockNow')}
          </Button>
        )}
      </header>
      <main
        style={{
          flex: 1,
          width: '100%',
          maxWidth: guided ? 860 : 920,
          boxSizing: 'content-box',
          margin: '0 auto',
          padding: guided ? '60px 48px 72px' : '50px 48px 60px',
          display: 'flex',
          flexDirection: 'column',
          gap: ct.gap,
        }}
      >
        {children}
      </main>
      <HelpBar />
    </div>
  );
}

export function CompactShell({ children, minutes, onLock }: FrameProps) {
  const theme = useTheme();
  const level = useLevel();
  const name = useOwnerName();
  const { path } = useLocation();
  const counts = useAreaCounts();
  const [more, setMore] = useState(false);
  const items = navItems(level, true);
  const bottomNav = level !== 'guided';
  const topLevel = TopLevelPaths.includes(path);
  // Outside Standard the button is larger; a narrower inline padding keeps it beside the brand
  // in a 360-pixel window.
  const lockStyle =
    level === 'standard' ? undefined : { minHeight: 56, fontSize: level === 'guided' ? 21 : 18, paddingInline: 16 };
  return (
    <div
      data-frame="compact"
      style={{ display: 'flex', flexDirection: 'column', minHeight: '100vh', paddingBottom: bottomNav ? 84 : 0, boxSizing: 'border-box' }}
    >
      <header
        className="qm-no-print"
        style={{
          display: 'flex',
          flexWrap: 'wrap',
          alignItems: 'center',
          gap: 12,
          padding: '10px 16px',
          borderBottom: `1px solid ${theme.palette.divider}`,
        }}
      >
        {topLevel ? (
          <HomeBrand size={26} textSize={20} />
        ) : (
          <button
            type="button"
            aria-label={translate('common.goBack')}
            onClick={goBack}
            style={{
              width: 44,
              height: 44,
              display: 'inline-flex',
              alignItems: 'center',
              justifyContent: 'center',
              background: 'none',
              border: 0,
              color: theme.palette.text.primary,
              cursor: 'pointer',
            }}
          >
            <Icon name="arrowLeft" size={24} />
          </button>
        )}
        <span style={{ flex: 1 }} />
        {/* A long Lock now (large text, a longer language) moves to its own row at the end
            rather than push the header past a narrow window's edge. */}
        <LockButton onLock={onLock} style={{ marginLeft: 'auto', ...lockStyle }} />
      </header>
      <div
        className="qm-no-print"
        style={{
          display: 'flex',
          flexWrap: 'wrap',
          justifyContent: 'space-between',
          gap: 8,
          padding: '8px 16px',
          background: theme.palette.surface.sunken,
          fontSize: theme.ct.caption,
          color: theme.palette.text.secondary,
        }}
      >
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 8 }}>
          <InitialAvatar name={name} size={22} />
          <span>{`${ownerLine(name)} · ${translate('shell.mode', { level: LevelNames[level] })}`}</span>
        </span>
        <span style={{ display: 'inline-flex', alignItems: 'center', gap: 6 }}>
          <Icon name="phone" size={16} />
          <CountdownText minutes={minutes} />
        </span>
      </div>
      <main
        style={{
          padding: level === 'guided' ? '30px 16px 42px' : '20px 16px 28px',
          display: 'flex',
          flexDirection: 'column',
          gap: level === 'guided' ? 33 : 22,
        }}
      >
        {children}
      </main>
      {level !== 'standard' && <HelpBar />}
      {bottomNav && (
        <nav
          aria-label={translate('shell.main')}
          className="qm-no-print"
          style={{
            position: 'fixed',
            left: 0,
            right: 0,
            bottom: 0,
            zIndex: 1000,
            display: 'flex',
            padding: '6px 8px 10px',
            borderTop: `1px solid ${theme.palette.border.strong}`,
            background: theme.palette.background.paper,
          }}
        >
          {items.map((item) => {
            const active = isActivePath(item.href, path);
            return (
              <a
                key={item.href}
                href={item.href}
                aria-current={active ? 'page' : undefined}
                onClick={(event) => followLink(event, item.href)}
                style={{
                  flex: 1,
                  minHeight: 60,
                  display: 'flex',
                  flexDirection: 'column',
                  alignItems: 'center',
                  justifyContent: 'center',
                  gap: 4,
                  fontSize: 12,
                  textDecoration: 'none',
                  borderRadius: 8,
                  color: active ? theme.palette.primary.ink : theme.palette.text.secondary,
                  background: active ? theme.palette.primary.soft : 'transparent',
                }}
              >
                <Icon name={item.icon} size={22} />
                {translate(item.label)}
              </a>
            );
          })}
          {level === 'standard' && (
            <button
              type="button"
              onClick={() => setMore(true)}
              style={{
                flex: 1,
                minHeight: 60,
                display: 'flex',
                flexDirection: 'column',
                alignItems: 'center',
                justifyContent: 'center',
                gap: 4,
                fontSize: 12,
                font: 'inherit',
                background: 'none',
                border: 0,
                color: theme.palette.text.secondary,
                cursor: 'pointer',
              }}
            >
              <Icon name="more" size={22} />
              <span style={{ fontSize: 12 }}>{translate('shell.more')}</span>
            </button>
          )}
        </nav>
      )}
      {level === 'standard' && (
        <Drawer
          anchor="bottom"
          open={more}
          onClose={() => setMore(false)}
          slotProps={{ paper: { style: { borderTopLeftRadius: 16, borderTopRightRadius: 16, background: theme.palette.surface.sunken } } }}
        >
          <nav aria-label={translate('shell.more')} style={{ display: 'flex', flexDirection: 'column', gap: 16, padding: 16 }}>
            <SidebarNavItem
              item={{ href: '/timeline', label: 'shell.timeline', icon: 'timeline' }}
              active={path === '/timeline'}
            />
            <AreaList counts={counts} onChoose={() => setMore(false)} />
            <SettingsBox onChoose={() => setMore(false)} />
          </nav>
        </Drawer>
      )}
    </div>
  );
}
