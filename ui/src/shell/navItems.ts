// The navigation of each level and frame.
import type { SupportLevel } from '../api/backend';
import type { IconName } from '../components/icons';

export interface NavItem {
  href: string;
  label: string;
  icon: IconName;
}

/** The navigation items of a level; compact Standard names /procedures Steps and drops /timeline. */
export function navItems(level: SupportLevel, compact: boolean): NavItem[] {
  if (level === 'guided') {
    return [
      { href: '/', label: 'shell.home', icon: 'home' },
      { href: '/people', label: 'shell.myPeople', icon: 'people' },
      { href: '/search', label: 'shell.askMyMemory', icon: 'search' },
    ];
  }
  if (level === 'simple') {
    return [
      { href: '/', label: 'shell.home', icon: 'home' },
      { href: '/search', label: 'shell.search', icon: 'search' },
      { href: '/procedures', label: 'shell.steps', icon: 'steps' },
      { href: '/about-me', label: 'format.aboutMe', icon: 'book' },
    ];
  }
  const wide: NavItem[] = [
    { href: '/', label: 'shell.attention', icon: 'bell' },
    { href: '/search', label: 'shell.search', icon: 'search' },
    { href: '/procedures', label: 'format.procedures', icon: 'steps' },
    { href: '/timeline', label: 'shell.timeline', icon: 'timeline' },
    { href: '/about-me', label: 'format.aboutMe', icon: 'book' },
  ];
  if (!compact) return wide;
  return wide
    .filter((item) => item.href !== '/timeline')
    .map((item) => (item.href === '/procedures' ? { ...item, label: 'shell.steps' } : item));
}

/** Whether a navigation item is active on a path. */
export function isActivePath(itemPath: string, path: string): boolean {
  if (itemPath === '/') return path === '/';
  if (path === itemPath || path.startsWith(`${itemPath}/`)) return true;
  return itemPath === '/search' && path.startsWith('/records/');
}

export const TopLevelPaths = [
  '/',
  '/search',
  '/procedures',
  '/timeline',
  '/about-me',
  '/settings',
  '/how-it-opens',
  '/backups',
  '/people',
  '/papers',
];
